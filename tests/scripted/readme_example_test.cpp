// The README's example session, run on examples/BBS.LOG with the answers the README shows.
// Everything compared is read from README.md itself, so the example and the program can
// never drift apart: the screen from the first question on, the text report and the report
// data file.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::runLogtally;
using testsupport::TempDir;

const std::filesystem::path SOURCE_DIR{PROJECT_SOURCE_DIR};

std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t found = text.find(end, start);
        if (found == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, found - start));
        start = found + end.size();
    }
    return lines;
}

std::string withoutTrailingBlanks(std::string line) {
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The lines of the first fenced block that follows `marker` in the README.
std::vector<std::string> readmeBlockAfter(const std::string& marker) {
    const std::string readme = readFile(SOURCE_DIR / "README.md");
    const std::size_t at = readme.find(marker);
    if (at == std::string::npos) {
        ADD_FAILURE() << "README.md has no \"" << marker << "\"";
        return {};
    }
    const std::size_t open = readme.find("```\n", at);
    const std::size_t close = readme.find("\n```\n", open);
    if (open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "no fenced block after \"" << marker << "\"";
        return {};
    }
    const std::size_t first = open + 4;
    return splitLines(readme.substr(first, close - first), "\n");
}

// A session line without the README's note on the right ("   <- row 13: ...").
std::string screenPart(const std::string& line) {
    const std::size_t note = line.find("  <- ");
    return withoutTrailingBlanks(note == std::string::npos ? line : line.substr(0, note));
}

TEST(ReadmeExample, TheSessionReportAndDataFileAreWhatTheReadmeShows) {
    const std::vector<std::string> session = readmeBlockAfter("## An example session");
    const std::vector<std::string> report = readmeBlockAfter("The text report `TODAY.TXT`:");
    const std::vector<std::string> data =
        readmeBlockAfter("`TODAY.DAT`, which every run writes at its end:");
    ASSERT_GE(session.size(), 10u);
    ASSERT_EQ(report.size(), 4u);
    ASSERT_EQ(data.size(), 4u);

    // The answers are what follows the last "? " on each question line.
    std::string answers;
    for (const std::string& line : session) {
        const std::size_t prompt = line.rfind("? ");
        if (prompt != std::string::npos)
            answers += line.substr(prompt + 2) + "\n";
    }
    EXPECT_EQ(answers, "TODAY.DAT\ny\nl\nBBS.LOG\nb\nTODAY.TXT\n");

    TempDir dir;
    std::filesystem::copy_file(SOURCE_DIR / "examples/BBS.LOG", dir / "BBS.LOG");
    const auto result = runLogtally(answers, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.output;

    // The session is the screen at the end, row for row, from the first question down.
    const std::vector<std::string> rows = splitLines(result.output, "\n");
    ASSERT_EQ(rows.size(), 25u) << result.output;
    std::size_t row = 0;
    while (row < rows.size() && rows[row] != screenPart(session.front()))
        ++row;
    ASSERT_LT(row, rows.size()) << "the first question is not on the screen:\n" << result.output;
    ASSERT_LE(row + session.size(), rows.size()) << result.output;
    for (std::size_t i = 0; i < session.size(); ++i)
        EXPECT_EQ(rows[row + i], screenPart(session[i])) << "README session line " << i + 1;

    // The files have CR LF line ends; the number rows of the text report end with the blank
    // that follows every number, which the README does not show.
    const std::vector<std::string> reportLines = splitLines(dir.read("TODAY.TXT"), "\r\n");
    ASSERT_EQ(reportLines.size(), report.size()) << dir.read("TODAY.TXT");
    EXPECT_EQ(reportLines.front(), report.front());
    for (std::size_t i = 1; i < report.size(); ++i)
        EXPECT_EQ(reportLines[i], report[i] + " ");
    std::string expectedData;
    for (const std::string& line : data)
        expectedData += line + "\r\n";
    EXPECT_EQ(dir.read("TODAY.DAT"), expectedData);

    // The listing and the printed report go to the printer file, as the README says.
    const std::string printed = dir.read("LPT1.PRN");
    EXPECT_EQ(printed.find("W1ABC > M1225080920D  FILE1.ZIP\r\n"
                           "W1ABC > M1225080950U  REPORT.TXT\r\n"
                           " SYSTEM STARTS  1 \r\n" +
                           report.front() + "\r\n"),
              0u)
        << printed;
}

} // namespace
