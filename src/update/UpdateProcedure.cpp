/*
 * Drives the update window through a chain of background jobs on `worker_`: a probe of the
 * service, the version query, the archive and its signature download, signature check and
 * extraction, file installation, then an install report on `reportWorker_`. Each job's completion
 * decides, from the error it gets, whether to start the next job or to mark the step failed and
 * tell the operator. `FFailed`, `FReply`, `signature_` and `page_` carry results from one step to
 * the next. Steps are numbered 0 to 6 in `MarkStep`. Progress of `IdHTTP1` transfers is posted to
 * the main thread and shown as rate, sizes and a gauge.
 */
#include "update/UpdateProcedure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/EventLog.h"
#include "platform/ResStrings.h"
#include "update/ArchiveSignature.h"
#include "update/HttpErrors.h"
#include "update/UpdateArchive.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateService.h"

namespace zt {

namespace {

// The archive's signature is missing or does not check.
class EUpdateNotSigned : public Exception {
public:
    using Exception::Exception;
};

// Splits the integer part into groups of three from the right, so 1234567 with "." gives
// "1.234.567"; numbers below 1000 are first padded with zeros to four digits.
std::string Grouped(uint64_t whole, const std::string& separator) {
    std::string digits = std::to_string(whole);
    while (digits.size() < 4) digits.insert(digits.begin(), '0');
    std::string out;
    const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out += digits.substr(0, first);
    for (size_t at = first; at < digits.size(); at += 3) out += separator + digits.substr(at, 3);
    return out;
}

// Hundredths, rounded half away from zero.
uint64_t Hundredths(double value) {
    // Rounding uses the magnitude, so the sign is added by the callers: 0.125 gives 12.5, which
    // rounds to 13.
    return uint64_t(std::llround(std::fabs(value) * 100.0));
}

std::string TwoDecimals(uint64_t hundredths) {
    // Four bytes hold the two digits of 0..99 and the terminating null.
    char text[4];
    std::snprintf(text, sizeof text, "%02u", unsigned(hundredths % 100));
    return text;
}

// Tells the type of a stored error by rethrowing it. `std::rethrow_exception` needs a non-null
// pointer, so callers use this only inside their error branch.
template <class E>
bool Is(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::string FormatKilobytes(double kilobytes, const NumberSeparators& separators) {
    const uint64_t h = Hundredths(kilobytes);
    // A minus sign only when something nonzero is left after rounding, so -0.004 prints without a
    // sign.
    const bool negative = kilobytes < 0 && h != 0;
    // With "." for thousands and "," for decimals, 1536.5 becomes 153650 hundredths, which prints
    // as "1.536,50 KB".
    return (negative ? "-" : "") + Grouped(h / 100, separators.thousands) + separators.decimal +
           TwoDecimals(h) + " KB";
}

std::string FormatRate(double kilobytesPerSecond, const NumberSeparators& separators) {
    const uint64_t h = Hundredths(kilobytesPerSecond);
    const bool negative = kilobytesPerSecond < 0 && h != 0;
    // Rates are not grouped: 0.125 with "." prints as "0.13 KB/s".
    return (negative ? "-" : "") + std::to_string(h / 100) + separators.decimal + TwoDecimals(h) +
           " KB/s";
}

std::string JoinMessages(const std::string& first, const std::string& second) {
    return first + "\r\r" + second;
}

UpdateProcedure::UpdateProcedure(UpdateView& view, Options options)
    : view_(view), options_(std::move(options)) {
    // Both download clients give up when a connection does not open, or a single wait for bytes
    // gets nothing, within `kNoByteTimeoutMs`. The report client instead has a limit on its whole
    // request.
    for (HttpClient* client : {&IdHTTP1, &quiet_}) {
        client->ConnectTimeout = kNoByteTimeoutMs;
        client->ReadTimeout = kNoByteTimeoutMs;
    }
    report_.ConnectTimeout = kReportTimeoutMs;
    report_.RequestTimeout = kReportTimeoutMs;
    // The read-out follows the transfers of IdHTTP1, in order with the
    // outcome of the job that makes them.
    IdHTTP1.OnWorkBegin = [this](TWorkMode mode, int64_t count) {
        worker_.PostToMain([this, mode, count] { IdHTTP1WorkBegin(mode, count); });
    };
    IdHTTP1.OnWork = [this](TWorkMode mode, int64_t done) {
        // The time is taken on the worker thread, when the bytes arrive, so that the rate does not
        // depend on how long the main thread takes to run the posted call.
        const auto at = std::chrono::steady_clock::now();
        worker_.PostToMain([this, mode, done, at] { IdHTTP1Work(mode, done, at); });
    };
    IdHTTP1.OnWorkEnd = [this](TWorkMode mode) {
        worker_.PostToMain([this, mode] { IdHTTP1WorkEnd(mode); });
    };
}

UpdateProcedure::~UpdateProcedure() {
    // Each wait in a running request ends within about 100 ms, so a job still running can finish
    // before the members it uses are destroyed.
    IdHTTP1.Cancel();
    quiet_.Cancel();
    report_.Cancel();
}

// ---- steps ------------------------------------------------------------------------------

void UpdateProcedure::FormCreate() {
    FNewVersion.clear();
    ResetSteps();
}

void UpdateProcedure::ResetSteps() {
    FFailed = true;
    // A connection left open by an earlier run is closed by the worker,
    // which alone uses the client.
    worker_.Run([this] {
        // The job runs on the worker thread; the step images below are reset at once, without
        // waiting for it.
        if (IdHTTP1.Connected()) IdHTTP1.Disconnect();
    });
    for (int step = 0; step < kUpdateStepCount; ++step) view_.SetStepImage(step, siPending);
    view_.Repaint();
    view_.SetConnectEnabled(true);
    FFailed = false;
}

void UpdateProcedure::MarkStep(int index, bool failed) {
    if (!failed) {
        // A step going ahead becomes the current one, and the step before it is shown as done.
        if (index < kUpdateStepCount) view_.SetStepImage(index, siCurrent);
        if (index > 0) view_.SetStepImage(index - 1, siDone);
    } else {
        ClearReadOuts();
        view_.SetConnectEnabled(true);
        // A failure marks this step and every later one as failed, and re-enables the connect
        // button.
        for (int step = index; step < kUpdateStepCount; ++step) view_.SetStepImage(step, siFailed);
    }
    view_.Repaint();
}

void UpdateProcedure::ClearReadOuts() {
    view_.SetStatus("");
    view_.SetTransferTexts("", "", "");
    view_.SetGaugeProgress(0);
}

void UpdateProcedure::Message(const char* label) {
    CurrentDialogs().Information(view_.MessageText(label));
}

void UpdateProcedure::ConnectButtonClick() {
    FNewVersion.clear();
    ClearReadOuts();
    ResetSteps();
    view_.SetConnectEnabled(false);
    MarkStep(0, false);
    // Shared so that both the job and its completion can see it. The job sets it on both paths
    // because a failed GET can still leave a connection open.
    auto connected = std::make_shared<bool>(false);
    worker_.Run(
        [this, connected] {
            // Leftovers of an earlier run go first.
            PurgeFolder(UpdateFolder());
            try {
                // The probe's body is not kept; only whether the GET succeeded and left a
                // connection matters.
                IdHTTP1.Get(options_.baseUrl);
            } catch (...) {
                *connected = IdHTTP1.Connected();
                throw;
            }
            *connected = IdHTTP1.Connected();
        },
        [this, connected](std::exception_ptr error) { ProbeDone(error, *connected); });
}

void UpdateProcedure::ProbeDone(std::exception_ptr error, bool connected) {
    if (!error) {
        view_.SetStatus(view_.MessageText("lblConectado"));
        view_.Repaint();
        MarkStep(1, false);
        // The next step starts only from this completion, so the steps run one after another.
        SendVersionQuery();
    } else {
        FFailed = true;
        MarkStep(0, true);
        LogEvent(VersionQueryFailedLogLine(ExceptionText(error)));
        Message("lblErroNaoPossivelEfetuarAtualizacao");
    }
    // Also after a probe that worked, when the service closed the
    // connection after its answer.
    if (!connected) Message("lblNaoHaConexaoComInternet");
}

void UpdateProcedure::SendVersionQuery() {
    const std::string url = VersionQueryUrl(options_.baseUrl, FProduct, FVersion, FAlias, FGuid);
    // The query goes through `quiet_`, which has no progress callbacks, so the transfer read-out
    // stays as it is.
    worker_.Run([this, url] { page_ = quiet_.Get(url); },
                [this](std::exception_ptr error) {
                    if (!error) {
                        WebBrowser1NavigateComplete2(page_);
                        return;
                    }
                    // A browser would have shown its error page; the window
                    // says what went wrong instead of taking that page for an
                    // archive's name.
                    FFailed = true;
                    MarkStep(1, true);
                    LogEvent(VersionQueryFailedLogLine(ExceptionText(error)));
                    ShowException(error);
                });
}

void UpdateProcedure::WebBrowser1NavigateComplete2(const std::string& page) {
    FReply = BodyInnerMarkup(page);
    // The check's outcome, whatever the window goes on to do with it.
    LogEvent(VersionQueryLogLine(FReply, FVersion));
    switch (ClassifyReply(FReply)) {
        // "Nothing new" ends with every step back to pending, so the operator can try again.
        case UpdateReply::Nada:
            Message("lblNaoHaAtualizacoesDisponiveis");
            FFailed = true;
            MarkStep(1, true);
            ResetSteps();
            return;
        case UpdateReply::SemPermissao:
            FFailed = true;
            MarkStep(1, true);
            Message("lblClienteSemPermissaoAtualizacoes");
            return;
        case UpdateReply::Erro:
            FFailed = true;
            MarkStep(1, true);
            Message("lblNaoPossivelBaixarArquivoAtualizacao");
            return;
        case UpdateReply::Archive:
            break;
    }
    // Only an archive reply gets past the switch.
    MarkStep(2, false);
    const std::string url = ArchiveUrl(options_.baseUrl, FProduct, FReply);
    worker_.Run(
        [this, url] {
            std::string buffer;
            signature_.clear();
            try {
                ::mkdir(UpdateFolder().c_str(), 0777);
                // The whole archive is held in memory and written in one piece, so no partly
                // written archive is left on disk under the archive's name.
                IdHTTP1.Get(url, [&](const char* data, size_t size) { buffer.append(data, size); });
                WriteFileAtomically(UpdateFolder() + kUpdateArchiveName, buffer);
                // An archive without a signature beside it is not installed;
                // the installation says so.
                try {
                    // A missing or failed signature leaves `signature_` empty, which the signature
                    // check in `InstallUpdate` then refuses.
                    signature_ = quiet_.Get(url + kSignatureSuffix);
                } catch (const std::exception&) {
                    signature_.clear();
                }
            } catch (...) {
                if (IdHTTP1.Connected()) IdHTTP1.Disconnect();
                throw;
            }
            // Disconnecting on both paths means the next run starts with a new connection.
            if (IdHTTP1.Connected()) IdHTTP1.Disconnect();
        },
        [this](std::exception_ptr error) { DownloadDone(error); });
}

void UpdateProcedure::DownloadDone(std::exception_ptr error) {
    if (!error) {
        InstallUpdate();
        return;
    }
    view_.SetConnectEnabled(true);
    // A download the server ended in an orderly way installs nothing and
    // says nothing.
    if (Is<HttpConnectionClosed>(error)) return;
    ShowException(error);
}

// ---- installation -----------------------------------------------------------------------

void UpdateProcedure::InstallUpdate() {
    // A failure recorded earlier stops the installation here; only the connect button is given
    // back.
    if (FFailed) {
        view_.SetConnectEnabled(true);
        return;
    }
    installing_ = true;
    // The window cannot be closed while the files are being checked, extracted and installed.
    view_.SetClosable(false);
    MarkStep(3, false);
    view_.SetStatus(view_.MessageText("lblDescompactando"));
    view_.Repaint();
    const std::string key = options_.publicKey;
    worker_.Run(
        [this, key] {
            const std::string archive = UpdateFolder() + kUpdateArchiveName;
            struct stat st {};
            if (::stat(archive.c_str(), &st) != 0)
                throw EUpdateArchive("The update archive \"" + archive + "\" is missing");
            // The signature is checked before extraction, so an unsigned archive is never
            // unpacked.
            const SignatureCheck check = CheckArchiveSignature(key, signature_, archive);
            if (!check.ok) throw EUpdateNotSigned(check.reason);
            ExtractUpdateArchive(archive, UpdateFolder());
        },
        [this](std::exception_ptr error) { ExtractDone(error); });
}

void UpdateProcedure::ExtractDone(std::exception_ptr error) {
    if (error) {
        FFailed = true;
        MarkStep(3, true);
        // A refused signature and an extraction failure get different texts, but both are logged
        // with the error's own text.
        const bool unsigned_ = Is<EUpdateNotSigned>(error);
        LogEvent(FormatResString(msg::UpdateRefused, {ExceptionText(error)}));
        CurrentDialogs().Information(
            JoinMessages(view_.MessageText("lblNaoPossivelEfetuarAtualizacao"),
                         view_.MessageText(unsigned_ ? "lblAtualizacaoNaoAssinada"
                                                     : "lblErroDescompactarArquivoAtualizacao")));
        FinishInstallation();
        return;
    }
    MarkStep(4, false);
    const std::string folder = UpdateFolder();
    const std::string program = options_.programFolder;
    const std::string running = options_.runningExecutable;
    // The job is given copies of the paths, so it does not read this object's members.
    worker_.Run([folder, program, running] { InstallFiles(folder, folder, program, running); },
                [this](std::exception_ptr error) { InstallDone(error); });
}

void UpdateProcedure::InstallDone(std::exception_ptr error) {
    if (error) {
        // A cancelled installation is reported to the operator but not logged; any other error is
        // logged but has no message of its own.
        if (Is<EUpdateCancelled>(error))
            Message("lblAtualizacaoCancelada");
        else
            LogEvent(FormatResString(msg::UpdateInterrupted, {ExceptionText(error)}));
        FFailed = true;
        MarkStep(4, true);
        Message("lblNaoPossivelEfetuarAtualizacao");
        FinishInstallation();
        return;
    }
    MarkStep(5, false);
    // The service learns which version was updated; nobody waits for it.
    const std::string url = InstallReportUrl(options_.baseUrl, FVersion, FProduct, FGuid);
    // The report runs on its own worker and has no completion, so the window can close without
    // waiting for it.
    reportWorker_.Run([this, url] { report_.Get(url); });
    FinishInstallation();
}

void UpdateProcedure::FinishInstallation() {
    if (!FFailed) {
        MarkStep(6, false);
        view_.SetStatus(view_.MessageText("lblConcluido"));
        FNewVersion = NewVersionFromReply(FReply);
        CurrentDialogs().Information(
            JoinMessages(view_.MessageText("lblAtualizacaoConcluidaSucesso"),
                         view_.MessageText("lblReinicieSistemaParaAtualizacoesTenhamEfeito")));
    }
    // The update folder is emptied after success and after failure alike. The completion ignores
    // any error from emptying it and always closes the window.
    worker_.Run([this] { PurgeFolder(UpdateFolder()); },
                [this](std::exception_ptr) {
                    installing_ = false;
                    view_.SetClosable(true);
                    view_.SetConnectEnabled(true);
                    view_.CloseWindow();
                });
}

// ---- transfer read-out --------------------------------------------------------------------

void UpdateProcedure::IdHTTP1WorkBegin(TWorkMode, int64_t workCountMax) {
    // Each piece of work, that is, the body or one chunk, restarts the timing and the totals.
    startTime_ = std::chrono::steady_clock::now();
    view_.SetGaugeMaximum(int64_t(FTotalBytes >> 10));
    FRate = 0;
    FTotalBytes = uint32_t(workCountMax);
    if (workCountMax > 0)
        view_.SetGaugeMaximum(workCountMax);
    else
        view_.SetGaugeMaximum(int64_t(uint32_t(workCountMax) >> 10));
}

void UpdateProcedure::IdHTTP1Work(TWorkMode, int64_t workCount,
                                  std::chrono::steady_clock::time_point at) {
    const double elapsed = std::chrono::duration<double>(at - startTime_).count();
    // Bytes per second in KB: 512000 bytes after 2 s gives 250. A zero elapsed time keeps the
    // previous rate rather than dividing by zero.
    if (elapsed > 0) FRate = double(workCount) / 1024.0 / elapsed;
    const NumberSeparators separators = view_.Separators();
    view_.SetStatus(view_.MessageText("lblTaxaTransferencia") + " " +
                    FormatRate(FRate, separators));
    view_.SetGaugeMaximum(FTotalBytes);
    view_.SetGaugeProgress(workCount);
    view_.SetTransferTexts(
        FormatKilobytes(FTotalBytes / 1024.0, separators),
        FormatKilobytes(double(workCount) / 1024.0, separators),
        FormatKilobytes(double(int64_t(FTotalBytes) - workCount) / 1024.0, separators));
    view_.Repaint();
}

void UpdateProcedure::IdHTTP1WorkEnd(TWorkMode) {
    view_.SetStatus(view_.MessageText("lblTransferenciaCompleta"));
    // A new piece of work starts from zero; the readouts are emptied until its `OnWorkBegin`
    // arrives.
    FTotalBytes = 0;
    view_.SetGaugeProgress(0);
    FRate = 0;
    view_.SetTransferTexts("", "", "");
    view_.Repaint();
}

}  // namespace zt
