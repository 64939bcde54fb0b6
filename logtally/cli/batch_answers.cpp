/*
 * Turns the options of a batch run into a list of questions with their answers, then hands the
 * answers out one at a time. batchAnswers branches on the same options that it turns into answers,
 * so the list follows the path those answers open. ScriptedAnswers walks the list with next_,
 * which moves forward only on a match. The question texts are compared whole, blanks included, so
 * a reworded prompt must be changed here too.
 */
#include "logtally/cli/batch_answers.h"

namespace logtally::cli {

// The questions as the run flow, the report merge and the text report ask them.
std::vector<ScriptedAnswer> batchAnswers(const BatchOptions& options) {
    // Both branches below call inputs.front(), so inputs must not be empty; parseCommandLine
    // refuses a batch run without any.
    std::vector<ScriptedAnswer> script;
    script.push_back({"Please enter OUTPUT filename ", options.outputFile});
    script.push_back(
        {"Do you wish to print out up/downloads? (y/N) ", options.listTransfers ? "y" : "n"});
    script.push_back(
        {"Do you wish to input a <R>eport or <L>og? (R/L) ", options.merge ? "R" : "L"});
    if (options.merge) {
        script.push_back({" Please enter REPORT Filename. ", options.inputs.front()});
        // Inputs a, b, c give the answers a, y, b, y, c, n.
        for (std::size_t i = 1; i < options.inputs.size(); ++i) {
            script.push_back({"ANOTHER ? (y/N)", "y"});
            script.push_back({" Please enter next REPORT Filename ", options.inputs[i]});
        }
        script.push_back({"ANOTHER ? (y/N)", "n"});
    } else {
        script.push_back({" Please enter LOG Filename. ", options.inputs.front()});
    }
    const bool text = options.textReport.has_value();
    const char* choice = text && options.print ? "B" : text ? "F" : options.print ? "P" : "N";
    script.push_back({"Do you want a <P>rintout, <F>ile, <B>oth, or <N>either (P/f/b/n)", choice});
    if (text)
        script.push_back({"What filename for the TEXT report?)", *options.textReport});
    return script;
}

std::string ScriptedAnswers::answer(std::string_view question) {
    // The size test comes first, so script_ is not indexed past its end.
    if (next_ == script_.size() || script_[next_].question != question)
        throw AnswersOutOfStep("batch answers out of step at the question \"" +
                               std::string(question) + "\"");
    return script_[next_++].answer;
}

} // namespace logtally::cli
