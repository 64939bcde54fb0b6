// loggen: writes a synthetic BBS log for timing the log pass. The same seed always gives the
// same log. It holds every kind of record the analyser acts on: system starts, local and user
// connects (call signs one and two columns late among them), the three timer forms and failed
// connects, every message code, connections closed by "X" or "Q ", cut by "T" records and
// left open, repeated lines, passes over midnight and month ends, and exactly the stations
// asked for (500 unless told otherwise; the log must be long enough to meet them all).
//
//   loggen [lines [seed [stations]]] > LOG.TXT     (defaults: 100000 lines, seed 1, 500)
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int CLASSIC_STATIONS = 500;
constexpr int MAX_STATIONS = 1000000;
constexpr int MONTH_DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Five-character call signs with a digit in the middle, all different: the first 500 as they
// have always been (so a log of 500 stations stays byte for byte the same for a seed), any
// further ones six characters beginning with Q, a prefix the first 500 never use.
std::vector<std::string> makeCallSigns(int count) {
    static constexpr std::string_view PREFIXES[] = {"W", "K",  "N",  "G",  "F",
                                                    "I", "DL", "VE", "OH", "PA"};
    std::vector<std::string> signs;
    for (int n = 0; static_cast<int>(signs.size()) < std::min(count, CLASSIC_STATIONS); ++n) {
        std::string sign{PREFIXES[static_cast<std::size_t>(n % 10)]};
        sign += static_cast<char>('0' + (n / 10) % 10);
        sign += static_cast<char>('A' + (n / 100) % 26);
        sign += static_cast<char>('A' + (n * 7 + n / 26) % 26);
        if (sign.size() < 5)
            sign += static_cast<char>('A' + n % 26);
        signs.push_back(sign);
    }
    for (int n = 0; static_cast<int>(signs.size()) < count; ++n) {
        std::string sign = "Q";
        sign += static_cast<char>('0' + n % 10);
        for (int rest = n / 10, i = 0; i < 4; ++i, rest /= 26)
            sign += static_cast<char>('A' + rest % 26);
        signs.push_back(sign);
    }
    return signs;
}

class LogWriter {
public:
    LogWriter(long lines, unsigned seed, int stations)
        : limit_(lines), random_(seed), signs_(makeCallSigns(stations)), stationCount_(stations) {
        // Every station is met once, in shuffled order, before the regulars take over.
        order_.resize(static_cast<std::size_t>(stationCount_));
        for (int i = 0; i < stationCount_; ++i)
            order_[static_cast<std::size_t>(i)] = i;
        std::shuffle(order_.begin(), order_.end(), random_);
    }

    void run() {
        line("S", "I ", "BBS system initialised");
        while (!full()) {
            const int kind = pick(100);
            if (kind < 2)
                line("S", "I ", "BBS system initialised");
            else if (kind < 6)
                line("S", "  ", "Disk space " + number(pick(40000)) + "K free");
            else if (kind < 9)
                line("#", "  ", "operator note");
            else if (kind < 12)
                line("M", "D ", "ORPHAN.TXT"); // outside a connection: counts nothing
            else if (kind < 17)
                localConnection();
            else if (kind < 70)
                userConnection();
            else
                timerConnection();
        }
        std::fwrite(out_.data(), 1, out_.size(), stdout);
    }

private:
    bool full() const { return written_ >= limit_; }
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    static std::string number(int n) {
        std::array<char, 16> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
        return std::string(digits.data(), end);
    }
    static void twoDigits(std::string& to, int n) {
        to += static_cast<char>('0' + n / 10);
        to += static_cast<char>('0' + n % 10);
    }

    // A few minutes pass between records; now and then a long pause, so that connections
    // run over midnight and over the end of a month.
    void advanceClock() {
        minute_ += pick(4);
        if (pick(400) == 0)
            minute_ += 120 + pick(600);
        while (minute_ >= 60) {
            minute_ -= 60;
            if (++hour_ < 24)
                continue;
            hour_ = 0;
            if (++day_ <= MONTH_DAYS[month_ - 1])
                continue;
            day_ = 1;
            month_ = month_ % 12 + 1;
        }
    }

    // Type in column 1, month and year in 2-5, day hour minute in 6-11, the code in 12-13,
    // a blank in 14 and the text from column 15.
    void line(std::string_view type, std::string_view code, std::string_view text) {
        if (full())
            return;
        advanceClock();
        current_.clear();
        current_ += type;
        twoDigits(current_, month_);
        current_ += "26";
        twoDigits(current_, day_);
        twoDigits(current_, hour_);
        twoDigits(current_, minute_);
        current_ += code;
        current_ += ' ';
        current_ += text;
        emit();
        // The BBS sometimes writes a line twice.
        if (pick(100) == 0)
            emit();
    }
    void emit() {
        if (full())
            return;
        out_ += current_;
        out_ += "\r\n";
        ++written_;
    }

    int nextStation(bool firstMeeting = true) {
        if (firstMeeting && met_ < stationCount_)
            return order_[static_cast<std::size_t>(met_++)];
        // A few regulars make most of the connects.
        if (pick(100) < 70)
            return pick(std::min(40, stationCount_));
        return pick(stationCount_);
    }

    // The same station as the BBS may write it: in lower case or with a trailing dash.
    std::string spelling(int station) {
        std::string sign = signs_[static_cast<std::size_t>(station)];
        const int variant = pick(20);
        if (variant == 0)
            for (char& c : sign)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (variant == 1)
            sign += '-';
        return sign;
    }

    // Inside a connection opened by a "C" record an "S" or "C" record counts only by its
    // code. After a timer record the connection may not be open at all (the timer record
    // that cut a user's connection opens none), so there only "M" records are written.
    void messages(int count, bool insideForSure) {
        static constexpr std::string_view CODES[] = {"ST", "FD", "D ", "SP", "SB", "F ", "U ",
                                                     "K ", "KT", "SS", "L ", "DX", "I "};
        static constexpr std::string_view TYPES[] = {"M", "M", "M", "M", "S", "C"};
        for (int i = 0; i < count && !full(); ++i) {
            const std::string_view code = CODES[static_cast<std::size_t>(pick(13))];
            const std::string_view type =
                insideForSure ? TYPES[static_cast<std::size_t>(pick(6))] : TYPES[0];
            if (code == "D " || code == "U ")
                line(type, code,
                     "FILE" + number(pick(1000)) + ".ZIP " + number(pick(99999)) + " bytes");
            else
                line(type, code, "msg #" + number(10000 + pick(90000)) + " to ALL @ WW");
        }
    }

    // How the connection ends: mostly "X", sometimes a "Q " code, sometimes a timer record
    // that cuts it (and, after forms A and B, opens a connection of its own).
    void closeConnection() {
        const int how = pick(20);
        if (how < 15)
            line("X", pick(8) == 0 ? "ST" : "  ", "disconnected");
        else if (how < 17)
            line("M", "Q ", "bye");
        else
            timerConnection();
    }

    void userConnection() {
        const int station = nextStation();
        std::string text = spelling(station);
        const int late = pick(10);
        if (late == 0)
            text = " " + text;
        else if (late == 1)
            text = "  " + text;
        line("C", "  ", text + " on port 1");
        messages(pick(12), true);
        closeConnection();
    }

    void localConnection() {
        line("C", "L ", spelling(pick(std::min(3, stationCount_))) + " console");
        messages(pick(6), true);
        closeConnection();
    }

    void timerConnection() {
        const int form = pick(10);
        // A station first met by a timer record may never be counted (a failed connect, a
        // timer record that only cuts a connection), so with more stations than the regulars
        // reach, first meetings are left to user connections. Logs of the classic 500
        // stations, whose regulars meet them all, stay as they have always been.
        const std::string sign = spelling(nextStation(stationCount_ <= CLASSIC_STATIONS));
        if (form < 2) {
            line("T", "  ", "Connect failed");
            // The analyser passes over the record after a failed connect; the BBS notes the
            // retry there, so that no connect record is lost.
            line("S", "  ", "Retry in 10 minutes");
            return;
        }
        if (form < 5) {
            line("T", "  ", "Connect " + sign);
        } else if (form < 8) {
            line("T", "  ", "Poll:  connect " + sign);
        } else {
            std::string padded = sign;
            padded.resize(6, ' ');
            line("T", "  ", padded + " via net Connect");
        }
        messages(pick(8), false);
        closeConnection();
    }

    long limit_;
    long written_ = 0;
    std::mt19937 random_;
    std::vector<std::string> signs_;
    int stationCount_;
    std::vector<int> order_;
    int met_ = 0;
    int month_ = 1;
    int day_ = 1;
    int hour_ = 0;
    int minute_ = 0;
    std::string current_;
    std::string out_;
};

long argument(int argc, char** argv, int index, long fallback) {
    if (argc <= index)
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(argv[index], &end, 10);
    if (*end != '\0' || value < 0) {
        std::fputs("usage: loggen [lines [seed [stations]]]\n", stderr);
        std::exit(2);
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argument(argc, argv, 1, 100000);
    const auto seed = static_cast<unsigned>(argument(argc, argv, 2, 1));
    const long stations = argument(argc, argv, 3, CLASSIC_STATIONS);
    if (stations < 1 || stations > MAX_STATIONS) {
        std::fputs("loggen: stations from 1 to 1000000\n", stderr);
        return 2;
    }
    LogWriter(lines, seed, static_cast<int>(stations)).run();
    return 0;
}
