/*
 * Builds the update service's addresses by plain concatenation of the base, a fixed path and the
 * unescaped values, and reads the text a version query returns. ClassifyReply is the one decision
 * point: the service's three words match in any letter case, and every other text counts as an
 * archive name. StartupReplyOffersUpdate and VersionQueryLogLine build on it, and the log line
 * turns an archive reply into its version with NewVersionFromReply. BodyInnerMarkup cuts the
 * body's inner markup out of a fetched page.
 */
#include "update/UpdateService.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/ResStrings.h"

namespace zt {

namespace {

// Each byte goes through unsigned char, so bytes above 127 never reach toupper as negative values;
// the length and byte positions stay as they were.
std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string UpdateBaseUrl() {
    if (const char* env = std::getenv("ZT_UPDATE_BASE_URL"); env && *env) {
        std::string url = env;
        if (url.back() != '/') url += '/';
        return url;
    }
    // The built-in address is returned as it is, with no slash added.
    return ZT_UPDATE_BASE_URL;
}

std::string StartupVersionQueryUrl(const std::string& base, const std::string& version,
                                   const std::string& guid) {
    // The product is always kUpdateProduct here and no alias key is sent, unlike VersionQueryUrl.
    return base + "adm/versao.asp?versao=" + version + "&produto=" + kUpdateProduct +
           "&guid=" + guid;
}

std::string VersionQueryUrl(const std::string& base, const std::string& product,
                            const std::string& version, const std::string& alias,
                            const std::string& guid) {
    return base + "adm/versao.asp?versao=" + version + "&produto=" + product + "&alias=" + alias +
           "&guid=" + guid;
}

std::string ArchiveUrl(const std::string& base, const std::string& product,
                       const std::string& reply) {
    return base + "adm/atualiza/" + product + "/" + reply;
}

std::string InstallReportUrl(const std::string& base, const std::string& version,
                             const std::string& product, const std::string& guid) {
    return base + "adm/versao_atualiza_cliente.asp?versao=" + version + "&produto=" + product +
           "&guid=" + guid;
}

std::string HistoryUrl(const std::string& base, const std::string& product,
                       const std::string& version) {
    return base + "historico_atualizacoes.asp?Produto=" + product + "&Versao=" + version;
}

UpdateReply ClassifyReply(const std::string& reply) {
    // The match is exact after upper-casing: "nada" matches, but " NADA" or "NADA\n" falls through
    // to Archive, and so does an empty reply.
    const std::string upper = Upper(reply);
    if (upper == "NADA") return UpdateReply::Nada;
    if (upper == "SEMPERMISSAO") return UpdateReply::SemPermissao;
    if (upper == "ERRO") return UpdateReply::Erro;
    return UpdateReply::Archive;
}

bool StartupReplyOffersUpdate(const std::string& reply) {
    // A reply of only blanks or line breaks classifies as Archive but has no byte above ' ', so it
    // offers nothing; "a2012.zip" offers an update.
    if (ClassifyReply(reply) != UpdateReply::Archive) return false;
    // Blanks and control characters, as a trim takes them off.
    return std::any_of(reply.begin(), reply.end(),
                       [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

std::string VersionQueryLogLine(const std::string& reply, const std::string& runningVersion) {
    switch (ClassifyReply(reply)) {
        case UpdateReply::SemPermissao:
            return VersionQueryFailedLogLine(LoadResString(msg::UpdateCheckNotAllowed));
        case UpdateReply::Erro:
            return VersionQueryFailedLogLine(LoadResString(msg::UpdateCheckServiceError));
        case UpdateReply::Nada:
            break;
        case UpdateReply::Archive:
            // An archive reply that is blank falls through to the "no update" line, like Nada.
            if (StartupReplyOffersUpdate(reply))
                return FormatResString(msg::UpdateCheckAvailable, {NewVersionFromReply(reply)});
            break;
    }
    return FormatResString(msg::UpdateCheckNone, {runningVersion});
}

std::string VersionQueryFailedLogLine(const std::string& why) {
    return FormatResString(msg::UpdateCheckFailed, {why});
}

std::string NewVersionFromReply(const std::string& reply) {
    // Example: "a2012.06.01.3.zip" drops the text up to its first 'a' to give "2012.06.01.3.zip",
    // then ".zip" is erased to give "2012.06.01.3"; a reply without 'a' is kept whole.
    const size_t a = reply.find('a');
    std::string version = a == std::string::npos ? reply : reply.substr(a + 1);
    if (const size_t zip = version.find(".zip"); zip != std::string::npos) version.erase(zip, 4);
    return version;
}

std::string BodyInnerMarkup(const std::string& page) {
    // tolower keeps each byte in place, so positions found in the lower-case copy index the
    // original page, whose case is kept in the result.
    const std::string lower = Lower(page);
    size_t open = std::string::npos;
    for (size_t at = lower.find("<body"); at != std::string::npos;
         at = lower.find("<body", at + 1)) {
        const char next = at + 5 < lower.size() ? lower[at + 5] : '\0';
        if (next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next))) {
            open = at;
            break;
        }
    }
    // There is no body tag, or its '>' is missing: the whole page is the reply.
    if (open == std::string::npos) return page;
    const size_t start = lower.find('>', open);
    if (start == std::string::npos) return page;
    size_t end = lower.find("</body", start + 1);
    // Example: "<BODY class=x>NADA</body>" has its '>' at 13 and "</body" at 18, so substr(14, 4)
    // gives "NADA"; without a closing tag the text runs to the end.
    if (end == std::string::npos) end = lower.size();
    return page.substr(start + 1, end - start - 1);
}

}  // namespace zt
