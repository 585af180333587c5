/*
 * Maps cfg.ini to RecorderSettings and back through an INI document kept in a private SimpleIni
 * object. Reading loads the whole file into memory, parses it, and copies each known key into its
 * member through two key tables. The same tables fix the order in which a default file is written,
 * with the one integer, iIdioma, converted on its own between them. Writing formats the document
 * as text and hands it to WriteFileAtomically. ReadSettingsFile creates a missing file from the
 * defaults first, so a fresh installation goes through the same parse as an existing file.
 */
#include "settings/SettingsFile.h"

// Narrow UTF-8 text only: no wide-character converter is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace zt {

namespace {

// A text key and the RecorderSettings member it fills; values in these tables are copied as text
// without conversion.
struct TextKey {
    const char* section;
    const char* key;
    std::string RecorderSettings::*field;
};

// The keys in file order; iIdioma (an integer) sits between SiglaCrowley and
// sVersao and is handled on its own.
constexpr TextKey kKeysBeforeIdioma[] = {
    {"Gravacao", "Formato", &RecorderSettings::Formato},
    {"Geral", "Placa", &RecorderSettings::Placa},
    {"Geral", "PlacaId", &RecorderSettings::PlacaId},
    {"Geral", "Local", &RecorderSettings::Local},
    {"Geral", "AutoGravar", &RecorderSettings::AutoGravar},
    {"Geral", "MB Livres", &RecorderSettings::MBLivres},
    {"Geral", "DiasRec", &RecorderSettings::DiasRec},
    {"Geral", "TempoRec", &RecorderSettings::TempoRec},
    {"Geral", "Copia", &RecorderSettings::Copia},
    {"Geral", "LocalCopia", &RecorderSettings::LocalCopia},
    {"Geral", "Prioridade", &RecorderSettings::Prioridade},
    {"Geral", "Controle", &RecorderSettings::Controle},
    {"Geral", "Crowley", &RecorderSettings::Crowley},
    {"Geral", "SiglaCrowley", &RecorderSettings::SiglaCrowley},
};
constexpr TextKey kKeysAfterIdioma[] = {
    {"System", "sVersao", &RecorderSettings::sVersao},
    {"System", "sGuid", &RecorderSettings::sGuid},
};

}  // namespace

// Every value is the text the file would hold; only iIdioma is a number, -1 meaning no language
// chosen yet.
RecorderSettings DefaultSettings(const std::string& exeDir) {
    RecorderSettings s;
    s.Formato = "4";
    s.Placa = "0";
    s.Local = DefaultRecordingFolder(exeDir);
    s.AutoGravar = "S";
    s.MBLivres = "200";
    s.DiasRec = "30";
    s.TempoRec = "10";
    s.Copia = "N";
    s.LocalCopia = "";
    s.Prioridade = "N";
    // A new installation leaves the card's recording input where the station
    // set it: no input is chosen until the operator picks one.
    s.Controle = "-1";
    s.Crowley = "N";
    s.SiglaCrowley = "";
    s.iIdioma = -1;
    s.sVersao = "";
    s.sGuid = "";
    return s;
}

namespace {

// Every read error has this shape: the path, the step that failed, and the system's text for the
// error number.
[[noreturn]] void ReadFailed(const std::string& path, const char* step, int error) {
    throw Exception("Cannot read the file \"" + path + "\"\n" + step + ":\n" +
                    std::strerror(error));
}

std::string ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ReadFailed(path, "open", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is copied first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        ReadFailed(path, "fstat", error);
    }
    // A folder or device would otherwise open without error; it is reported as an open failure,
    // EISDIR for a folder and EINVAL for anything else.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        ReadFailed(path, "open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            ReadFailed(path, "read", error);
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

// Only a definite ENOENT counts as missing; any other stat failure, such as no permission, leaves
// the file to ReadFile, which then raises with the real reason.
bool FileMissing(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

struct SettingsDocument::Impl {
    // SetSpaces(false) writes "Key=value" with no spaces around the equals sign.
    CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
    Impl() { ini.SetSpaces(false); }
};

SettingsDocument::SettingsDocument() : impl_(std::make_unique<Impl>()) {}
SettingsDocument::~SettingsDocument() = default;
SettingsDocument::SettingsDocument(SettingsDocument&&) noexcept = default;
SettingsDocument& SettingsDocument::operator=(SettingsDocument&&) noexcept = default;

SettingsDocument SettingsDocument::Defaults(const std::string& exeDir) {
    const RecorderSettings s = DefaultSettings(exeDir);
    SettingsDocument doc;
    // Keys are set in table order on an empty document and Set appends each new key, so the
    // written file lists them Formato through sGuid.
    for (const auto& k : kKeysBeforeIdioma) doc.Set(k.section, k.key, s.*k.field);
    doc.Set("System", "iIdioma", IntToStr(s.iIdioma));
    for (const auto& k : kKeysAfterIdioma) doc.Set(k.section, k.key, s.*k.field);
    return doc;
}

SettingsDocument SettingsDocument::ReadFile(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    SettingsDocument doc;
    const SI_Error rc = doc.impl_->ini.LoadData(text.data(), text.size());
    // Negative SimpleIni codes are failures; out-of-memory maps to ENOMEM and any other to EINVAL,
    // so the message keeps the usual read-error form.
    if (rc < 0) ReadFailed(path, "parse", rc == SI_NOMEM ? ENOMEM : EINVAL);
    return doc;
}

std::string SettingsDocument::Get(const char* section, const char* key) const {
    // A null default tells a missing key from an empty one; both are returned as empty text.
    const char* value = impl_->ini.GetValue(section, key, nullptr);
    return value ? std::string(value) : std::string();
}

void SettingsDocument::Set(const char* section, const char* key, const std::string& value) {
    // The search set is built with an explicit length of 3 so that the NUL is part of it; a plain
    // literal would end before it.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        throw Exception(std::string("The value of ") + key + " cannot contain a line break");
    }
    const SI_Error rc = impl_->ini.SetValue(section, key, value.c_str());
    if (rc < 0) throw Exception(std::string("Cannot set the setting ") + key);
}

RecorderSettings SettingsDocument::ToSettings() const {
    RecorderSettings s;
    for (const auto& k : kKeysBeforeIdioma) s.*k.field = Get(k.section, k.key);
    // Not a number (or missing) reads as "no language chosen yet".
    s.iIdioma = StrToIntDef(Get("System", "iIdioma"), -1);
    for (const auto& k : kKeysAfterIdioma) s.*k.field = Get(k.section, k.key);
    return s;
}

std::string SettingsDocument::Text() const {
    std::string text;
    // No UTF-8 signature is added, so the text starts directly with the first section line.
    const SI_Error rc = impl_->ini.Save(text, /*addSignature=*/false);
    if (rc < 0) throw Exception("Cannot format the settings (error " + IntToStr(rc) + ")");
    return text;
}

void SettingsDocument::WriteFile(const std::string& path) const {
    WriteFileAtomically(path, Text());
}

std::string SettingsFilePath(const std::string& exeDir) {
    return exeDir + "cfg.ini";
}

std::string DefaultRecordingFolder(const std::string& exeDir) {
    return exeDir + "Audio";
}

void WriteDefaultSettings(const std::string& exeDir) {
    SettingsDocument::Defaults(exeDir).WriteFile(SettingsFilePath(exeDir));
}

RecorderSettings ReadSettingsFile(const std::string& exeDir) {
    const std::string path = SettingsFilePath(exeDir);
    // A missing file is written with the defaults and then read back like any other.
    if (FileMissing(path)) WriteDefaultSettings(exeDir);
    return SettingsDocument::ReadFile(path).ToSettings();
}

}  // namespace zt
