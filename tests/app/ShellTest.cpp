// The desktop's program starter: a program starts detached, without arguments, in this
// process's folder; one that cannot start answers false.

#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "app/Shell.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void startsTheProgramWithoutArguments() {
        // The program writes how many arguments it had and where it ran, then renames its
        // output into place, so that the test never reads half a file.
        TempFolder folder("shell test");
        const auto program = folder / "organizer program";
        const auto marker = folder / "started";
        {
            std::ofstream script(program);
            script << "#!/bin/sh\n"
                   << "echo \"$# $(pwd)\" > '" << (folder / "partial").string() << "'\n"
                   << "mv '" << (folder / "partial").string() << "' '" << marker.string() << "'\n";
        }
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);

        QVERIFY(app::desktopProgramStarter()(program));
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(marker), 10000);
        QCOMPARE(readFile(marker), "0 " + std::filesystem::current_path().string() + "\n");
    }

    void missingProgramIsReported() {
        TempFolder folder;
        QVERIFY(!app::desktopProgramStarter()(folder / "nothing here"));
        std::ofstream(folder / "not executable") << "#!/bin/sh\n";
        QVERIFY(!app::desktopProgramStarter()(folder / "not executable"));
    }
};

QTEST_GUILESS_MAIN(ShellTest)
#include "ShellTest.moc"
