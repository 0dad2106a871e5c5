// The help: the page of each topic, the box when it cannot be opened, and the user guide of
// the source tree, whose pages and links must all be there.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <vector>

#include "TempFolder.h"
#include "app/Help.h"
#include "platform/win/Reporting.h"

namespace {

// Comes from the build as a macro. Both the page-opening rows and sourceGuideIsWhole read the
// guide here, so renaming a page in that folder shows up in these tests.
const std::filesystem::path kSourceHelp = DESKBRIDGE_HELP_DIR;

// Compared as a whole, so title, text and icon must match together. cannotOpen compares it as a
// list of one, which also fails if a second box follows.
const win::RecordedMessage kCannotOpen{"QY PPC Sync", "Cannot open Help file.",
                                       win::MessageIcon::Warning};

// Records what it is asked to open and answers `result`.
struct RecordingOpener {
    bool result = true;
    std::vector<QUrl> urls;
    // The returned function holds `this`, so the recorder must outlive it. `result` is read when
    // the function is called, not when it is made.
    app::UrlOpener opener() {
        return [this](const QUrl& url) {
            urls.push_back(url);
            return result;
        };
    }
};

// A file that cannot be opened gives an empty string, the same as an empty file;
// sourceGuideIsWhole fails on either for a page it reads.
QString readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// Checks openHelp with an opener and a reporter that only record, so no browser or box appears.
// Success means one URL and no box, failure means one box and false.
class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void pageOfEachTopic_data() {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("page");
        QTest::newRow("contents") << app::kHelpContents << "index.html";
        QTest::newRow("main window") << app::kHelpMainWindow << "main-window.html";
        QTest::newRow("contact fields") << app::kHelpContactFields << "contact-fields.html";
        // Numbers without a topic, above or below, fall back to the contents page rather than
        // failing.
        QTest::newRow("unknown 3") << 3 << "index.html";
        QTest::newRow("unknown -1") << -1 << "index.html";
    }

    void pageOfEachTopic() {
        QFETCH(int, context);
        QFETCH(QString, page);
        QCOMPARE(app::helpPage("/opt/x/help", context),
                 std::filesystem::path("/opt/x/help") / page.toStdString());
    }

    // The same rows, now against real files: 3 and -1 must also open index.html without a box.
    void opensThePageOfTheSourceGuide_data() { pageOfEachTopic_data(); }

    void opensThePageOfTheSourceGuide() {
        QFETCH(int, context);
        QFETCH(QString, page);
        RecordingOpener open;
        win::RecordingReporting boxes;
        QVERIFY(app::openHelp(context, kSourceHelp, open.opener(), boxes));
        QCOMPARE(open.urls.size(), std::size_t{1});
        QVERIFY(open.urls[0].isLocalFile());
        // The whole URL is compared, so the page must come from the folder passed in, not just
        // carry the right file name.
        QCOMPARE(open.urls[0], QUrl::fromLocalFile(QString::fromStdString(
                                   (kSourceHelp / page.toStdString()).string())));
        QVERIFY(boxes.messages.empty());
    }

    void cannotOpen() {
        // A missing folder, a missing page and an opener that fails all end in the same box.
        TempFolder folder;
        // Three states for three rows: index.html is a file, so its row gets as far as the opener;
        // main-window.html is a folder, so existing is not enough; contact-fields.html is not made
        // at all.
        std::ofstream(folder / "index.html") << "<html></html>";
        std::filesystem::create_directory(folder / "main-window.html");
        // `opened` tells where the attempt stopped: 0 when the page was refused before the opener
        // was asked, 1 when the opener was asked and answered false.
        const struct {
            const char* what;
            std::filesystem::path folder;
            int context;
            bool openerWorks;
            std::size_t opened;
        } cases[] = {
            {"missing folder", folder / "nowhere", 0, true, 0},
            {"missing page", folder.path(), app::kHelpContactFields, true, 0},
            {"page is a folder", folder.path(), app::kHelpMainWindow, true, 0},
            {"opener fails", folder.path(), app::kHelpContents, false, 1},
        };
        for (const auto& c : cases) {
            RecordingOpener open{c.openerWorks, {}};
            win::RecordingReporting boxes;
            QVERIFY2(!app::openHelp(c.context, c.folder, open.opener(), boxes), c.what);
            QVERIFY2(boxes.messages == std::vector<win::RecordedMessage>{kCannotOpen}, c.what);
            QVERIFY2(open.urls.size() == c.opened, c.what);
        }
    }

    void sourceGuideIsWhole() {
        // Every page and style sheet that a page names is there, every anchor it links to
        // exists, and nothing is fetched from outside or run.
        const QDir dir(QString::fromStdString(kSourceHelp.string()));
        const QStringList pages = dir.entryList({"*.html"}, QDir::Files);
        QVERIFY(pages.contains("index.html"));
        QVERIFY(pages.contains("main-window.html"));
        QVERIFY(pages.contains("contact-fields.html"));

        // Only values in double quotes are matched, and captured(1) is the value without them.
        const QRegularExpression reference(R"re((?:href|src)\s*=\s*"([^"]*)")re");
        // The word boundary keeps attributes that merely end in "id", such as grid="x", from
        // counting as anchors.
        const QRegularExpression anchor(R"re(\bid\s*=\s*"([^"]*)")re");
        QStringList linkedFromContents;
        for (const QString& page : pages) {
            const QString html = readAll(dir.filePath(page));
            QVERIFY2(!html.isEmpty(), qPrintable(page));
            QVERIFY2(!html.contains("<script", Qt::CaseInsensitive), qPrintable(page));
            QVERIFY2(html.contains("<title>"), qPrintable(page));
            for (const auto& match : reference.globalMatch(html)) {
                const QString target = match.captured(1);
                const QString where = page + ": " + target;
                QVERIFY2(!target.contains(':'), qPrintable(where));  // no scheme: local only
                // "main-window.html#start" splits into the file "main-window.html" and the
                // fragment "start"; "#start" has an empty file part and so means the page it
                // stands in.
                const QString file = target.section('#', 0, 0);
                const QString fragment = target.section('#', 1);
                const QString targetFile = file.isEmpty() ? page : file;
                QVERIFY2(dir.exists(targetFile), qPrintable(where));
                if (!fragment.isEmpty()) {
                    QStringList ids;
                    // Anchors are looked up in the page the link leads to, not the one it stands
                    // in, and the match is case-sensitive.
                    for (const auto& id : anchor.globalMatch(readAll(dir.filePath(targetFile)))) {
                        ids << id.captured(1);
                    }
                    QVERIFY2(ids.contains(fragment), qPrintable(where));
                }
                if (page == "index.html") {
                    // Only links on the contents page are gathered, so a topic reached solely from
                    // another topic fails the loop below.
                    linkedFromContents << targetFile;
                }
            }
        }
        // The contents lead to every topic.
        for (const QString& page : pages) {
            QVERIFY2(page == "index.html" || linkedFromContents.contains(page), qPrintable(page));
        }
    }
};

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
