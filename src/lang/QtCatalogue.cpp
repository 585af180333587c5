#include "lang/QtCatalogue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <memory>
#include <set>

#include "lang/CodePages.h"
#include "platform/EventLog.h"
#include "platform/ResStrings.h"

namespace zt {

namespace {

// The installed catalogue; a child of the application object, so it goes
// with the application (the pointer then reads null).
QPointer<QTranslator> g_installed;
std::string g_folderOverride;
// The languages whose missing catalogue the event log has told this run.
std::set<std::string> g_reported;

void ReportMissing(const std::string& tag) {
    // Qt's texts are English already: nothing is missing.
    if (QLocale(QString::fromStdString(tag)).language() == QLocale::English) return;
    if (!g_reported.insert(tag).second) return;
    LogEvent(FormatResString(msg::QtCatalogueMissing,
                             {tag.empty() ? std::string("?") : tag, QtCatalogue::Folder()}));
}

// The catalogue for `tag`, most specific first: "pt-BR" is qtbase_pt_BR.qm,
// else qtbase_pt.qm. (Qt's own lookup by locale tries the script form
// "pt_Latn_BR" first and, cutting it down, reaches "pt" before "pt_BR".)
// Empty when the folder has none.
QString CatalogueFile(const std::string& tag) {
    const QString folder = QString::fromStdString(QtCatalogue::Folder()) + '/';
    QString name = QString::fromStdString(tag).replace('-', '_');
    while (!name.isEmpty() && !name.contains('/')) {
        const QString path = folder + "qtbase_" + name + ".qm";
        if (QFileInfo(path).isFile()) return path;
        const qsizetype cut = name.lastIndexOf('_');
        if (cut <= 0) break;
        name.truncate(cut);
    }
    return {};
}

}  // namespace

bool QtCatalogue::Use(int32_t lcid) {
    const std::string tag = LocaleTagOf(lcid);
    return UseLocale(tag.empty() ? std::to_string(lcid) : tag);
}

bool QtCatalogue::UseLocale(const std::string& tag) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    Remove();
    const QString path = CatalogueFile(tag);
    auto translator = std::make_unique<QTranslator>();
    if (path.isEmpty() || !translator->load(path)) {
        ReportMissing(tag);
        return false;
    }
    translator->setParent(app);
    QCoreApplication::installTranslator(translator.get());
    g_installed = translator.release();
    return true;
}

void QtCatalogue::Remove() {
    if (!g_installed) return;
    QCoreApplication::removeTranslator(g_installed);
    delete g_installed.data();
}

std::string QtCatalogue::InstalledFile() {
    return g_installed ? g_installed->filePath().toStdString() : std::string();
}

void QtCatalogue::SetFolderOverride(const std::string& folder) {
    g_folderOverride = folder;
}

std::string QtCatalogue::Folder() {
    if (!g_folderOverride.empty()) return g_folderOverride;
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
}

}  // namespace zt
