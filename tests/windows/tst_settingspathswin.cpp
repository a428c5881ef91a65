// Files named in the settings on Windows: kept in the system's form (C:\…), and found again when
// an older version kept them in Qt's (C:/…), so that page views and remembered pages carry over.
//
// A plain program, as tst_savewin is, run under Wine by tools/dev.sh windows-test: it prints one
// line per case and exits non-zero when one fails.
#include "app/pages/pagememory.h"
#include "app/pageviews/pageviewstore.h"
#include "platform/pathform.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

void check(bool condition, const QString &what) {
    if (!condition)
        throw std::runtime_error(what.toStdString());
}

QString shown(const QJsonValue &json) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"json", json}}).toJson(QJsonDocument::Compact));
}

// Every file named in a section, in the system's form: no forward slash anywhere.
void checkSystemForm(const QJsonValue &section) {
    check(!shown(section).contains(QLatin1Char('/')), "a name in Qt's form: " + shown(section));
}

void pageViewKeptInQtsForm() {
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("страница.png")); // Qt's form
    QFile file(page);
    check(file.open(QIODevice::WriteOnly) && file.write("not read") == 8, "cannot write " + page);
    file.close();
    const PageKey key = pageKeyOf(page, 2);
    check(key.isValid() &&
              key.path == platform::systemPathForm(QFileInfo(page).canonicalFilePath()),
          "the page's key names " + key.path);
    const QJsonArray older{QJsonObject{{"path", QFileInfo(page).canonicalFilePath()},
                                       {"size", double(key.size)},
                                       {"modified", double(key.modified)},
                                       {"page", 2},
                                       {"zoom", 700},
                                       {"left", -40},
                                       {"top", 12},
                                       {"turn", 1}}};
    PageViewStore store = PageViewStore::fromJson(older);
    const std::optional<PageView> view = store.find(key);
    check(view && view->zoom == 700 && view->quarterTurns == 1, "the older view is not found");
    store.remember(key, *view);
    check(store.size() == 1, "the page is kept twice: " + shown(store.toJson()));
    checkSystemForm(store.toJson());
}

void pageRememberedInQtsForm() {
    const QJsonValue older = QJsonObject{
        {"files", QJsonArray{QJsonObject{{"file", "C:/scans/book.pdf"}, {"page", 4}},
                             QJsonObject{{"file", "C:/scans/census.tif"}, {"page", 9}}}}};
    check(rememberedPage(older, QStringLiteral("C:\\scans\\book.pdf")) == 4,
          "the older record of book.pdf is not found");
    const QJsonValue again = rememberPage(older, QStringLiteral("C:\\scans\\book.pdf"), 6);
    const QJsonArray files = again.toObject().value("files").toArray();
    check(files.size() == 2, "book.pdf kept twice: " + shown(again));
    check(rememberedPage(again, QStringLiteral("C:\\scans\\book.pdf")) == 6 &&
              rememberedPage(again, QStringLiteral("C:\\scans\\census.tif")) == 9,
          "the pages recorded: " + shown(again));
    checkSystemForm(again);
}

} // namespace

int main() {
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"a page view kept in Qt's form is found, and written in the system's",
         pageViewKeptInQtsForm},
        {"a page remembered in Qt's form is found, and written in the system's",
         pageRememberedInQtsForm},
    };
    int failed = 0;
    for (const auto &[name, run] : cases) {
        try {
            run();
            std::printf("PASS: %s\n", name);
        } catch (const std::exception &error) {
            ++failed;
            std::printf("FAIL: %s\n      %s\n", name, error.what());
        }
    }
    std::printf("%d of %zu cases failed\n", failed, cases.size());
    return failed == 0 ? 0 : 1;
}
