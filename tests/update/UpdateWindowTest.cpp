// The update window against a local update service: the steps and
// messages for each reply, a download cut short, and the installation of
// signed archives (and the refusal of everything else) into a program
// folder of its own.

#include "update/ui/HistoryWindow.h"
#include "update/ui/UpdateWindow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLocale>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "platform/EventLog.h"
#include "platform/ResStrings.h"
#include "support/Renders.h"
#include "support/RunUntil.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/UpdateFixtures.h"
#include "update/UpdateService.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::RunUntil;
using test::TestHttpServer;

// The version page names this archive by default, and a finished install reports its version as
// 2012.06.01.3.
constexpr const char* kArchiveName = "a2012.06.01.3.zip";

class UpdateWindowTest : public ::testing::Test {
protected:
    // Builds a program folder with a lang folder and an old executable of mode 0755, which the
    // install test expects carried over to the new one; every request goes to Answer, and the
    // event log is written into work_.
    UpdateWindowTest() {
        fs::create_directories(program_.dir() + "lang");
        test::WriteFileBytes(program_.dir() + "ZeltaTresona", "old build");
        fs::permissions(program_.dir() + "ZeltaTresona", fs::perms(0755));
        server_.SetRouter([this](const std::string& head) { return Answer(head); });
        SetEventLogPath(work_.file("events.log"));
    }
    ~UpdateWindowTest() override { SetEventLogPath(""); }

    // The event log's lines about update checks, without their date and
    // time, and forgotten once read.
    std::vector<std::string> CheckLines() {
        const std::string prefix = "Verificação de atualização";
        std::vector<std::string> lines;
        std::istringstream in(test::ReadFileBytes(work_.file("events.log")));
        for (std::string line; std::getline(in, line);) {
            // Drops the first 20 characters, the date and time; a line of 20 or fewer is kept
            // whole and then counts only if it starts with the prefix.
            const std::string text = line.size() > 20 ? line.substr(20) : line;
            if (text.rfind(prefix, 0) == 0) lines.push_back(text);
        }
        // Removing the log means each call sees only lines written since the previous call, so a
        // second check shows as one new line.
        fs::remove(work_.file("events.log"));
        return lines;
    }

    // The service: the probe, the version query, the archive, its signature
    // and the report, by path.
    TestHttpServer::Script Answer(const std::string& head) {
        // Routes on the request line alone: the probe is exactly "GET / ", the version query
        // matches anywhere in the line, and the archive and signature paths match up to the space
        // before the protocol, so the archive's path never matches its .minisig.
        const std::string line = head.substr(0, head.find("\r\n"));
        auto ok = [](const std::string& body, const std::string& headers = "") {
            return TestHttpServer::Script{TestHttpServer::Send(HttpReply("200 OK", headers, body))};
        };
        const std::string archivePath = std::string("/adm/atualiza/ZELTATRESONA/") + kArchiveName;
        if (line.rfind("GET / ", 0) == 0) return probe_;
        if (line.find("/adm/versao.asp?") != std::string::npos) {
            if (!versionScript_.empty()) return versionScript_;
            return ok("<html><body>" + reply_ + "</body></html>");
        }
        if (line.rfind("GET " + archivePath + ".minisig ", 0) == 0) {
            // An empty signature_, as for an unsigned release, turns the signature request into a
            // 404.
            if (signature_.empty())
                return {TestHttpServer::Send(HttpReply("404 Not Found", "", "no signature"))};
            return ok(signature_);
        }
        if (line.rfind("GET " + archivePath + " ", 0) == 0) {
            if (!archiveScript_.empty()) return archiveScript_;
            return ok(archive_);
        }
        // Any other path, the report included, gets 200 with an empty body.
        return ok("");
    }

    // Builds a window on the program folder and the local service with the given key, which may be
    // empty; FVersion is the version sent in the queries and logged as current.
    std::unique_ptr<TFrmAtualizacaoSemBanco> Open(const std::string& key) {
        UpdateProcedure::Options options;
        options.programFolder = program_.dir();
        options.baseUrl = server_.Url("/");
        options.publicKey = key;
        options.runningExecutable = running_;
        auto window = std::make_unique<TFrmAtualizacaoSemBanco>(std::move(options));
        UpdateProcedure& p = window->Procedure();
        p.FProduct = kUpdateProduct;
        p.FAlias = kUpdateAlias;
        p.FGuid = "guid-1";
        p.FVersion = "2012.01.00.0";
        return window;
    }

    // Runs the procedure from the button until nothing more is going on.
    void Run(TFrmAtualizacaoSemBanco& window) {
        window.ConnectButtonClick();
        // An ASSERT in this helper returns only from Run, not from the test, so the lines after a
        // failed Run still execute.
        ASSERT_TRUE(RunUntil([&] { return !window.Procedure().Running(); }));
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        // Only texts: the kind of each box is dropped, so tests that care about kinds compare
        // dialogs_.shown itself.
        for (const auto& shown : dialogs_.shown) texts.push_back(shown.text);
        return texts;
    }

    std::vector<TStepImage> Steps(const TFrmAtualizacaoSemBanco& window) const {
        std::vector<TStepImage> images;
        // The tests compare these against six images, one per step in order.
        for (int i = 0; i < kUpdateStepCount; ++i) images.push_back(window.StepImage(i));
        return images;
    }

    // The archive of a release, signed by `keys` when given.
    void Release(const std::vector<test::ZipEntry>& entries, const test::MinisignKeys* keys) {
        // The zip is built in work_, so it never appears in ProgramTree; its signature is made
        // from the same file, and a null keys leaves signature_ empty.
        const std::string path = work_.file(kArchiveName);
        test::WriteZip(path, entries);
        archive_ = test::ReadFileBytes(path);
        signature_ = keys ? keys->Sign(path) : "";
    }

    std::set<std::string> ProgramTree() const { return test::FolderTree(program_.dir()); }

    test::TempDir program_;
    test::TempDir work_;
    // Replaces the application's dialogs for the fixture's life, so every box a window shows lands
    // in shown.
    test::ScriptedDialogs dialogs_;
    TestHttpServer server_;
    // By default the probe's reply keeps its connection open; the case that adds Connection: close
    // sees an extra message first.
    TestHttpServer::Script probe_{TestHttpServer::Send(HttpReply("200 OK", "", "service"))};
    // By default the version page offers the release archive.
    std::string reply_ = kArchiveName;
    std::string archive_;
    std::string signature_;
    TestHttpServer::Script archiveScript_;
    TestHttpServer::Script versionScript_;  // instead of the reply's page
    // Empty unless a test says which file the program runs from.
    std::string running_;
};

// Mode 0100644 marks regular files; inner.ZIP is in the archive but never in the installed tree,
// and lang/x.txt goes into the existing lang folder.
const std::vector<test::ZipEntry> kNewBuild = {
    {"ZeltaTresona", "new build", 0100644},
    {"lang/x.txt", "texto", 0100644},
    {"inner.ZIP", "not installed", 0100644},
};

TEST_F(UpdateWindowTest, RepliesThatOfferNothingShowTheirMessageAndTheirSteps) {
    const TStepImage P = siPending, D = siDone, F = siFailed;
    struct Case {
        const char* reply;
        bool serviceCloses;  // the probe's answer ends its connection
        std::vector<std::string> messages;
        std::vector<TStepImage> steps;
        std::string logged;  // the event log's line for the check
    };
    const std::string none =
        "Verificação de atualização: nenhuma atualização disponível (versão 2012.01.00.0).";
    // "Nada" and "NADA" give the same result, so case does not matter; the two error replies fail
    // every step after the first, while the others leave all six pending. A probe reply that
    // closes its connection adds one message before the usual one, with steps and log unchanged.
    const Case cases[] = {
        {"Nada", false, {"Não há atualizações disponíveis"}, {P, P, P, P, P, P}, none},
        {"ERRO",
         false,
         {"Não foi possível baixar o arquivo de atualização"},
         {D, F, F, F, F, F},
         "Verificação de atualização falhou: o serviço de atualização respondeu com erro"},
        {"sempermissao",
         false,
         {"Cliente sem permissão para atualizações"},
         {D, F, F, F, F, F},
         "Verificação de atualização falhou: este cliente não tem permissão para receber "
         "atualizações"},
        {"NADA",
         true,
         {"Não há conexão com a internet", "Não há atualizações disponíveis"},
         {P, P, P, P, P, P},
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // dialogs_ is shared across cases, so its record is cleared; CheckLines removes the log,
        // so each case expects exactly one line.
        dialogs_.shown.clear();
        reply_ = c.reply;
        probe_ = {TestHttpServer::Send(
            HttpReply("200 OK", c.serviceCloses ? "Connection: close\r\n" : "", "service"))};
        // No key is needed because no case downloads anything.
        auto window = Open("");
        Run(*window);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(Steps(*window), c.steps);
        EXPECT_TRUE(window->ConnectEnabled());
        EXPECT_TRUE(window->Procedure().FNewVersion.empty());
        EXPECT_EQ(CheckLines(), std::vector<std::string>{c.logged});
    }
    // The version query as the service expects it.
    const std::vector<std::string> requests = server_.Requests();
    // The parameters come in the order versao, produto, alias, guid, from FVersion, FProduct,
    // FAlias and FGuid as set in Open.
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "GET /adm/versao.asp?versao=2012.01.00.0&produto=ZELTATRESONA&alias=ZTRS"
                        "&guid=guid-1 HTTP/1.1"),
              requests.end());
}

TEST_F(UpdateWindowTest, AServiceThatCannotBeReachedFailsEveryStep) {
    // A port nobody listens on.
    int port;
    {
        // Opened only to take a free port and closed at the end of this block, so the base URL
        // points where nothing listens.
        TestHttpServer closed;
        port = closed.Port();
    }
    UpdateProcedure::Options options;
    options.programFolder = program_.dir();
    options.baseUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
    TFrmAtualizacaoSemBanco window(options);
    window.ConnectButtonClick();
    ASSERT_TRUE(RunUntil([&] { return !window.Procedure().Running(); }));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Erro, não foi possível efetuar a atualização",
                                                    "Não há conexão com a internet"}));
    EXPECT_EQ(Steps(window), std::vector<TStepImage>(6, siFailed));
    EXPECT_TRUE(window.ConnectEnabled());
    // The log says why, in the client's own words.
    const std::vector<std::string> logged = CheckLines();
    const std::string failed = "Verificação de atualização falhou: ";
    // The wording after the prefix comes from the HTTP client, so only that some text follows is
    // checked.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].substr(0, failed.size()), failed);
    EXPECT_GT(logged[0].size(), failed.size());
    window.show();
    test::SaveRender(window.grab().toImage(), "update_window_failed");
}

TEST_F(UpdateWindowTest, AVersionQueryWithoutAnAnswerIsLoggedAsAFailedCheck) {
    // The version page answers 404, which shows as one Error box with the status line, and the log
    // line carries the same text.
    versionScript_ = {TestHttpServer::Send(HttpReply("404 Not Found", "", "gone"))};
    auto window = Open("");
    Run(*window);
    EXPECT_EQ(dialogs_.shown,
              (std::vector<test::ShownDialog>{{DialogKind::Error, "HTTP/1.1 404 Not Found"}}));
    EXPECT_EQ(CheckLines(), std::vector<std::string>{
                                "Verificação de atualização falhou: HTTP/1.1 404 Not Found"});
    // A second check from the button is a second line.
    versionScript_.clear();
    // Lowercase "nada" also ends with nothing to install; the same window runs again from its
    // button.
    reply_ = "nada";
    Run(*window);
    EXPECT_EQ(CheckLines(),
              std::vector<std::string>{"Verificação de atualização: nenhuma atualização "
                                       "disponível (versão 2012.01.00.0)."});
}

TEST_F(UpdateWindowTest, ASignedArchiveIsInstalledWithBackupsAndTheFolderEmptied) {
    test::MinisignKeys maker(work_.dir(), "maker");
    Release(kNewBuild, &maker);
    // Leftovers of an earlier run are gone before anything starts.
    fs::create_directories(program_.dir() + "atualizacoes/old");
    test::WriteFileBytes(program_.dir() + "atualizacoes/old/left.txt", "x");

    auto window = Open(maker.PublicKey());
    // Shown so the test can see that a successful install hides the window.
    window->show();
    Run(*window);

    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Atualização concluída com sucesso.\r\rReinicie "
                                        "o sistema para que as atualizações tenham "
                                        "efeito."}));
    EXPECT_EQ(window->Procedure().FNewVersion, "2012.06.01.3");
    EXPECT_EQ(CheckLines(), std::vector<std::string>{
                                "Verificação de atualização: versão 2012.06.01.3 disponível."});
    EXPECT_EQ(Steps(*window), std::vector<TStepImage>(6, siDone));
    EXPECT_FALSE(window->isVisible()) << "the window closes itself";
    EXPECT_EQ(window->StatusText().toStdString(), "Concluído");

    EXPECT_EQ(test::ReadFileBytes(program_.dir() + "ZeltaTresona"), "new build");
    EXPECT_EQ(test::ReadFileBytes(program_.dir() + "ZeltaTresona-old"), "old build");
    struct stat st {};
    ASSERT_EQ(::stat((program_.dir() + "ZeltaTresona").c_str(), &st), 0);
    // The zip says 0644, yet the result is 0755, the mode of the file it replaced.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the new program keeps the old one's mode";
    EXPECT_EQ(test::ReadFileBytes(program_.dir() + "lang/x.txt"), "texto");
    EXPECT_EQ(ProgramTree(), (std::set<std::string>{"ZeltaTresona", "ZeltaTresona-old", "lang",
                                                    "lang/x.txt", "atualizacoes"}));
    // The service hears which version was updated; nobody waits for it.
    EXPECT_TRUE(RunUntil([&] {
        // The report carries the version being replaced, not the new one, and no alias; it is
        // polled for rather than checked once.
        const auto r = server_.Requests();
        return std::find(r.begin(), r.end(),
                         "GET /adm/versao_atualiza_cliente.asp?versao=2012.01.00.0&produto="
                         "ZELTATRESONA&guid=guid-1 HTTP/1.1") != r.end();
    }));
}

TEST_F(UpdateWindowTest, ASecondUpdateInOneRunKeepsTheRunningProgramAndUsesTheOtherBackup) {
    test::MinisignKeys maker(work_.dir(), "maker");
    Release(kNewBuild, &maker);
    // Running from the program file itself changes nothing here: the first install backs it up as
    // -old as usual.
    running_ = program_.dir() + "ZeltaTresona";
    // The window is a temporary, destroyed once Run returns.
    Run(*Open(maker.PublicKey()));
    ASSERT_EQ(test::ReadFileBytes(program_.dir() + "ZeltaTresona-old"), "old build");

    // The program now runs from the file that became "-old".
    running_ = program_.dir() + "ZeltaTresona-old";
    // The second release replaces the program again; since the running file is now -old, that
    // backup is kept and the replaced program goes to -old1.
    Release({{"ZeltaTresona", "newer build", 0100644}}, &maker);
    dialogs_.shown.clear();
    auto second = Open(maker.PublicKey());
    Run(*second);
    // The version page is unchanged, so the same version is reported.
    EXPECT_EQ(second->Procedure().FNewVersion, "2012.06.01.3");
    EXPECT_EQ(test::ReadFileBytes(program_.dir() + "ZeltaTresona"), "newer build");
    EXPECT_EQ(test::ReadFileBytes(program_.dir() + "ZeltaTresona-old"), "old build");
    EXPECT_EQ(test::ReadFileBytes(program_.dir() + "ZeltaTresona-old1"), "new build");
}

TEST_F(UpdateWindowTest, ArchivesThatAreNotTheMakersOrLeaveTheFolderInstallNothing) {
    test::MinisignKeys maker(work_.dir(), "maker");
    test::MinisignKeys stranger(work_.dir(), "stranger");
    const std::string notSigned =
        "Não foi possível efetuar a atualização\r\rA atualização não está assinada pelo fabricante";
    const std::string refused =
        "Não foi possível efetuar a atualização\r\rErro ao descompactar o arquivo de atualização";
    struct Case {
        const char* name;
        std::vector<test::ZipEntry> entries;
        const test::MinisignKeys* signer;
        std::string key;  // the program's
        std::string message;
    };
    // Three cases fail the signature check and three the unpacking: a path climbing out with "..",
    // an absolute path, and an entry whose mode 0120777 makes it a symbolic link to /bin/sh. Both
    // kinds fail from the fourth step on.
    const Case cases[] = {
        {"unsigned", kNewBuild, nullptr, maker.PublicKey(), notSigned},
        {"signed by another key", kNewBuild, &stranger, maker.PublicKey(), notSigned},
        {"no key in the program", kNewBuild, &maker, "", notSigned},
        {"leaves the folder", {{"../x", "outside", 0100644}}, &maker, maker.PublicKey(), refused},
        {"absolute path",
         {{"/tmp/zt-update-abs-x", "outside", 0100644}},
         &maker,
         maker.PublicKey(),
         refused},
        {"symbolic link",
         {{"ZeltaTresona", "/bin/sh", 0120777}},
         &maker,
         maker.PublicKey(),
         refused},
    };
    // Taken once before any case, so each case must leave the tree as it was, plus the update
    // folder it creates.
    const std::set<std::string> before = ProgramTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.shown.clear();
        Release(c.entries, c.signer);
        auto window = Open(c.key);
        Run(*window);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(Steps(*window),
                  (std::vector<TStepImage>{siDone, siDone, siDone, siFailed, siFailed, siFailed}));
        EXPECT_TRUE(window->Procedure().FNewVersion.empty());
        std::set<std::string> expected = before;
        expected.insert("atualizacoes");
        EXPECT_EQ(ProgramTree(), expected) << "the update folder is emptied, nothing else moves";
        EXPECT_EQ(test::ReadFileBytes(program_.dir() + "ZeltaTresona"), "old build");
        // Entries aimed outside the program folder must not have been written there either.
        EXPECT_FALSE(fs::exists(program_.dir() + "../x"));
        EXPECT_FALSE(fs::exists("/tmp/zt-update-abs-x"));
    }
}

TEST_F(UpdateWindowTest, DownloadsThatEndEarlyOrFailLeaveTheWindowReady) {
    test::MinisignKeys maker(work_.dir(), "maker");
    Release(kNewBuild, &maker);
    struct Case {
        const char* name;
        TestHttpServer::Script archive;
        std::vector<test::ShownDialog> shown;
    };
    // The chunked reply announces hex 400, 1024 bytes, sends 2 and closes; unlike the 404, that
    // shows no box.
    const Case cases[] = {
        // Closed in the middle of a chunk: nothing installed, nothing said.
        {"closed gracefully",
         {TestHttpServer::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "400\r\nPK"),
          TestHttpServer::Close()},
         {}},
        {"not found",
         {TestHttpServer::Send(HttpReply("404 Not Found", "", "gone"))},
         {{DialogKind::Error, "HTTP/1.1 404 Not Found"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.shown.clear();
        archiveScript_ = c.archive;
        auto window = Open(maker.PublicKey());
        Run(*window);
        EXPECT_EQ(dialogs_.shown, c.shown);
        // Either way the third step's image stays current rather than failed, the button is
        // enabled again, and no backup of the old program exists.
        EXPECT_EQ(window->StepImage(2), siCurrent);
        EXPECT_TRUE(window->ConnectEnabled());
        EXPECT_EQ(test::ReadFileBytes(program_.dir() + "ZeltaTresona"), "old build");
        EXPECT_FALSE(fs::exists(program_.dir() + "ZeltaTresona-old"));
    }
}

TEST_F(UpdateWindowTest, TheReadOutFollowsTheTransferAndEndsCleared) {
    // A body sent in two pieces with a pause: the read-out shows the rate
    // and sizes while it runs, then "Transferência completa".
    std::string body(1536, 'x');
    // 1536 bytes are 1.50 KB of 1024 bytes; the first 512, 0.50 KB, arrive before a 300 ms pause
    // that leaves 1.00 KB to come, long enough for the 5 ms timer to sample that state.
    archiveScript_ = {TestHttpServer::Send("HTTP/1.1 200 OK\r\nContent-Length: 1536\r\n\r\n" +
                                           body.substr(0, 512)),
                      TestHttpServer::Pause(300), TestHttpServer::Send(body.substr(512))};
    auto window = Open("");
    // Sets keep each distinct read-out, so one matching sample anywhere during the transfer is
    // enough.
    std::set<std::string> sizes, statuses;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        sizes.insert(window->SizeText().toStdString() + " | " +
                     window->ReceivedText().toStdString() + " | " +
                     window->RemainingText().toStdString());
        statuses.insert(window->StatusText().toStdString());
    });
    // A fixed locale makes the separators predictable, "," for groups and "." for decimals; the
    // system locale is restored even after a failed Run, since Run's ASSERT returns only from Run.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    sample.start(5);
    Run(*window);
    QLocale::setDefault(QLocale::system());
    EXPECT_TRUE(sizes.count("0,001.50 KB | 0,000.50 KB | 0,001.00 KB"))
        << ::testing::PrintToString(sizes);
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const std::string& s) {
        return s.rfind("Taxa de Transferência ", 0) == 0 && s.find(" KB/s") != std::string::npos;
    })) << ::testing::PrintToString(statuses);
}

TEST_F(UpdateWindowTest, TheHistoryShowsTheMakersPageAndEscClosesItFromThePage) {
    // Only the exact history URL for this product and version gets the page; any other request
    // gets "?", which would then show in the text.
    server_.SetRouter([](const std::string& head) {
        const bool history =
            head.rfind("GET /historico_atualizacoes.asp?Produto=ZELTATRESONA&Versao=2012.01.00.0 ",
                       0) == 0;
        return TestHttpServer::Script{TestHttpServer::Send(HttpReply(
            "200 OK", "", history ? "<html><body><h1>Versão 2012.06</h1></body></html>" : "?"))};
    });
    // Built on the service's base URL; FProduto and FVersao fill the query.
    TFrmHistoricoAtualizacoesSemBanco history(server_.Url("/"));
    history.FProduto = kUpdateProduct;
    history.FVersao = "2012.01.00.0";
    history.show();
    ASSERT_TRUE(RunUntil([&] { return history.Loaded(); }));
    EXPECT_EQ(history.Browser()->toPlainText().toStdString(), "Versão 2012.06");
    EXPECT_EQ(history.Browser()->contextMenuPolicy(), Qt::NoContextMenu);

    // Escape goes to the browser, not to the window, and must still close the window.
    history.Browser()->setFocus();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(history.Browser(), &esc);
    EXPECT_FALSE(history.isVisible());
}

}  // namespace
}  // namespace zt
