#include "core/base/CommandOptions.h"

#include <climits>
#include <string_view>
#include <utility>

namespace cw {

namespace {

bool takesValue(std::string_view name)
{
    return name == "output" || name == "files-from" || name == "report" || name == "jobs";
}

bool needsJobList(std::string_view name)
{
    return name == "recursive" || name == "files-from" || name == "null" || name == "skip-existing" || name == "report";
}

// The long name of a short option letter, or "".
std::string_view longName(char letter)
{
    switch (letter) {
    case 'o': return "output";
    case 'j': return "jobs";
    case 'r': return "recursive";
    case '0': return "null";
    case 'q': return "quiet";
    case 'v': return "verbose";
    case 'h': return "help";
    default: return {};
    }
}

// The number of files at once: a whole number with an optional sign, white space around it.
std::optional<int> jobCount(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    const bool negative = text.front() == '-';
    if (text.front() == '+' || negative)
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

// The options without a value, by their long names.
constexpr std::pair<std::string_view, bool CommandOptions::*> kFlags[] = {
    {"recursive", &CommandOptions::recursive}, {"null", &CommandOptions::nulSeparated},
    {"skip-existing", &CommandOptions::skipExisting}, {"quiet", &CommandOptions::quiet},
    {"verbose", &CommandOptions::verbose}, {"help", &CommandOptions::help},
    {"version", &CommandOptions::version},
};

// Sets what the option (its long name) asks for; value is "" for a flag. Returns the usage error.
std::optional<std::string> take(CommandOptions& options, std::string_view name, const std::string& value)
{
    if (name == "output") {
        options.outputFolder = value;
    } else if (name == "files-from") {
        options.filesFrom.push_back(value);
    } else if (name == "report") {
        options.reportFile = value;
    } else if (name == "jobs") {
        const std::optional<int> jobs = jobCount(value);
        options.jobs = jobs.value_or(0);
        if (options.jobs < 1)
            return "-j needs a number of files of 1 or more, not \"" + value + "\"";
    } else {
        for (const auto& [flag, field] : kFlags) {
            if (name == flag) {
                options.*field = true;
                return std::nullopt;
            }
        }
        return "unknown option --" + std::string(name);
    }
    return std::nullopt;
}

// The character (a whole UTF-8 sequence) that starts at text[k].
std::string characterAt(const std::string& text, size_t k)
{
    size_t end = k + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return text.substr(k, end - k);
}

} // namespace

std::optional<std::string> parseCommandOptions(const std::vector<std::string>& args, CommandOptions& options,
                                               JobListOptions jobList)
{
    const bool refuse = jobList == JobListOptions::Refused;
    for (size_t a = 0; a < args.size(); ++a) {
        const std::string& arg = args[a];
        if (arg == "--") {
            options.inputs.insert(options.inputs.end(), args.begin() + static_cast<std::ptrdiff_t>(a) + 1, args.end());
            break;
        }
        if (arg.rfind("--", 0) == 0) {
            std::string name = arg.substr(2);
            std::string value;
            const size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                if (!takesValue(name))
                    return "unknown option " + arg;
            } else if (takesValue(name)) {
                if (a + 1 >= args.size())
                    return "--" + name + " needs a value";
                value = args[++a];
            }
            if (takesValue(name) && value.empty())
                return "--" + name + " needs a value";
            if (refuse && needsJobList(name))
                return "--" + name + " is not available in this build";
            if (auto error = take(options, name, value))
                return error;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            // Short options, several flags in one ("-rq"); a value follows its letter or comes next.
            for (size_t k = 1; k < arg.size(); ++k) {
                const std::string_view name = longName(arg[k]);
                if (name.empty())
                    return "unknown option -" + characterAt(arg, k);
                if (refuse && needsJobList(name))
                    return std::string("-") + arg[k] + " is not available in this build";
                std::string value;
                if (takesValue(name)) {
                    value = arg.substr(k + 1);
                    if (value.empty()) {
                        if (a + 1 >= args.size())
                            return std::string("-") + arg[k] + " needs a value";
                        value = args[++a];
                        if (value.empty())
                            return "--" + std::string(name) + " needs a value";
                    }
                    k = arg.size();
                }
                if (auto error = take(options, name, value))
                    return error;
            }
            continue;
        }
        options.inputs.push_back(arg);
    }
    if (!options.help && !options.version && options.inputs.empty() && options.filesFrom.empty())
        return std::string("no workbook to convert");
    size_t standardInput = 0;
    for (const std::string& list : options.filesFrom)
        standardInput += list == "-";
    if (standardInput > 1)
        return std::string("standard input can be read only once");
    return std::nullopt;
}

} // namespace cw
