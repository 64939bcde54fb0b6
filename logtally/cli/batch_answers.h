// The answers a batch run gives the dialogue's questions, in the order the run flow asks
// them: the options stand for what the operator would type. Each answer is kept with the
// question it is for, so a run flow that asks something else stops the run at once instead
// of taking a wrong answer.
#pragma once

#include "logtally/cli/options.h"
#include "logtally/textio/io/devices.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace logtally::cli {

struct ScriptedAnswer {
    std::string question;
    std::string answer;
};

// The questions and answers of a batch run, in order.
std::vector<ScriptedAnswer> batchAnswers(const BatchOptions& options);

// Raised when the run flow asks a question the script does not hold next: a fault of the
// program, not of its input.
struct AnswersOutOfStep : std::logic_error {
    using std::logic_error::logic_error;
};

class ScriptedAnswers : public AnswerSource {
public:
    explicit ScriptedAnswers(std::vector<ScriptedAnswer> script) : script_(std::move(script)) {}
    std::string answer(std::string_view question) override;
    bool allGiven() const { return next_ == script_.size(); }

private:
    std::vector<ScriptedAnswer> script_;
    std::size_t next_ = 0;
};

} // namespace logtally::cli
