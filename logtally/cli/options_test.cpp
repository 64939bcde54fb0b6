/*
 * Checks how a command line becomes BatchOptions, and how BatchOptions becomes the dialogue's
 * answers. The CommandLine tests go through parse(), which builds an argv like main()'s and hands
 * back the whole result; they look at the action first and then at the options. The BatchAnswers
 * test fills BatchOptions by hand instead, so it does not depend on the parser, and compares the
 * answers in the order the questions come.
 */
#include "logtally/cli/options.h"

#include "logtally/cli/batch_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logtally::cli {
namespace {

// words is taken by value because argv is made of pointers into its strings, which must be
// writable and must live until parseCommandLine returns. The result keeps its texts in std::string
// fields, so it may outlive them.
ParsedCommandLine parse(std::vector<std::string> words) {
    // The program name goes in before the pointers are taken: an insertion afterwards could move
    // the strings and leave argv dangling.
    words.insert(words.begin(), "logtally");
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& w : words)
        argv.push_back(w.data());
    // The closing null is not counted in argc: {"-V", "A", "B"} gives argc 4 and five pointers.
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLine, NoArgumentsIsTheDialogue) {
    EXPECT_EQ(parse({}).action, CommandAction::DIALOGUE);
}

TEST(CommandLine, OptionsInEveryForm) {
    // In -lpoOUT.DAT the letters l and p take no argument, so o follows them and takes the rest of
    // the word. --te is a shortened long name. Both maxima stand exactly at their caps, which are
    // still accepted.
    const auto parsed =
        parse({"-lpoOUT.DAT", "--te=REPORT.TXT", "--printer", "|lp -d bbs", "--max-lines=16000000",
               "--max-records", "1", "--max-stations=1000000", "BBS.LOG"});
    ASSERT_EQ(parsed.action, CommandAction::BATCH) << parsed.error;
    const BatchOptions& o = parsed.options;
    EXPECT_EQ(o.outputFile, "OUT.DAT");
    EXPECT_TRUE(o.listTransfers);
    EXPECT_TRUE(o.print);
    EXPECT_FALSE(o.merge);
    EXPECT_EQ(o.textReport, "REPORT.TXT");
    EXPECT_EQ(o.printer, "|lp -d bbs");
    EXPECT_EQ(o.limits.maxLines, 16000000U);
    EXPECT_EQ(o.limits.maxRecords, 1U);
    EXPECT_EQ(o.limits.maxStations, 1000000U);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"BBS.LOG"}));
}

TEST(CommandLine, DefaultsAndOperandsThatLookLikeOptions) {
    // -o needs an argument and takes the next word, so -t is a file name here and textReport stays
    // unset. After "--" the word -p is an operand, and print stays false.
    const auto parsed = parse({"-o", "-t", "-m", "--", "-p", "-"});
    ASSERT_EQ(parsed.action, CommandAction::BATCH) << parsed.error;
    const BatchOptions& o = parsed.options;
    EXPECT_EQ(o.outputFile, "-t") << "an option's argument is taken as it is";
    EXPECT_TRUE(o.merge);
    EXPECT_FALSE(o.print);
    EXPECT_FALSE(o.textReport);
    EXPECT_FALSE(o.printer);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"-p", "-"}));
    EXPECT_EQ(o.limits.maxLines, DEFAULT_MAX_LINES);
    EXPECT_EQ(o.limits.maxRecords, DEFAULT_MAX_RECORDS);
    EXPECT_EQ(o.limits.maxStations, DEFAULT_MAX_STATIONS);
}

TEST(CommandLine, ExportsInTheirOwnOrderAndWithoutADataFile) {
    // The options come as HTML, CSV, JSON and CSV again, with the log between them. The list comes
    // out as CSV, JSON, HTML, and the second --csv replaces the first name instead of adding a
    // fourth entry.
    const auto parsed =
        parse({"--html=page.html", "--csv", "first.csv", "BBS.LOG", "--json=-", "--csv=table.csv"});
    ASSERT_EQ(parsed.action, CommandAction::BATCH) << parsed.error;
    const BatchOptions& o = parsed.options;
    // An ASSERT, since the indexing below needs three entries.
    ASSERT_EQ(o.exports.size(), 3U);
    EXPECT_EQ(o.exports[0].format, ExportFormat::CSV);
    EXPECT_EQ(o.exports[0].fileName, "table.csv") << "a repeated option takes its last name";
    EXPECT_EQ(o.exports[1].format, ExportFormat::JSON);
    EXPECT_EQ(o.exports[1].fileName, "-");
    EXPECT_EQ(o.exports[2].format, ExportFormat::HTML);
    EXPECT_EQ(o.exports[2].fileName, "page.html");
    EXPECT_FALSE(o.reportDataFile) << "no -o: no data file";

    const auto both = parse({"-o", "OUT.DAT", "--csv=-", "BBS.LOG"});
    ASSERT_EQ(both.action, CommandAction::BATCH) << both.error;
    EXPECT_TRUE(both.options.reportDataFile);
    EXPECT_TRUE(parse({"-o", "OUT.DAT", "BBS.LOG"}).options.exports.empty());
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
    // The missing argument of -o is found although --help stands before it, so the line is read to
    // its end before the action is settled.
    EXPECT_EQ(parse({"--help", "-o"}).action, CommandAction::USAGE_ERROR) << "unless unparsable";
    EXPECT_EQ(parse({"BBS.LOG", "--help"}).action, CommandAction::HELP);
    EXPECT_EQ(parse({"-V", "A", "B"}).action, CommandAction::VERSION);
    EXPECT_EQ(parse({"--vers"}).action, CommandAction::VERSION) << "an unambiguous abbreviation";
}

TEST(CommandLine, TheParserRunsAgainFromTheStart) {
    // getopt_long keeps its place in global variables. A parse that ends in an error must not make
    // the next one start in the middle of its words.
    EXPECT_EQ(parse({"-x"}).action, CommandAction::USAGE_ERROR);
    EXPECT_EQ(parse({"-o", "A", "B"}).action, CommandAction::BATCH);
    EXPECT_EQ(parse({"-o", "A", "B"}).options.inputs, (std::vector<std::string>{"B"}));
}

// The answers in the order the dialogue asks its questions.
TEST(BatchAnswers, OneAnswerForEachQuestionInTheDialoguesOrder) {
    BatchOptions merge;
    merge.outputFile = "M.DAT";
    merge.merge = true;
    // A.DAT comes twice to show that a repeated name is asked for and answered again.
    merge.inputs = {"A.DAT", "B.DAT", "A.DAT"};
    merge.textReport = "M.TXT";
    merge.print = true;
    std::vector<std::string> answers;
    for (const auto& a : batchAnswers(merge))
        answers.push_back(a.answer);
    // After the output name and "n" for the transfers, "R" leads to the names. Each name is
    // followed by "y" while another comes and by "n" after the last. With print and textReport
    // both set, the answers end in "B" and the text report's name.
    EXPECT_EQ(answers, (std::vector<std::string>{"M.DAT", "n", "R", "A.DAT", "y", "B.DAT", "y",
                                                 "A.DAT", "n", "B", "M.TXT"}));

    BatchOptions log;
    log.outputFile = "O.DAT";
    log.listTransfers = true;
    log.inputs = {"BBS.LOG"};
    // Here each answer is fetched by its question's text, so a script that has lost step with the
    // dialogue throws instead of answering the wrong question.
    ScriptedAnswers script(batchAnswers(log));
    EXPECT_EQ(script.answer("Please enter OUTPUT filename "), "O.DAT");
    EXPECT_EQ(script.answer("Do you wish to print out up/downloads? (y/N) "), "y");
    EXPECT_THROW(script.answer("ANOTHER ? (y/N)"), AnswersOutOfStep) << "not the next question";
}

} // namespace
} // namespace logtally::cli
