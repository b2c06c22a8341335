// The converting commands' one command-line parser: options as both commands take them, and the
// usage errors in their words, with and without the job list.
#include "core/base/CommandOptions.h"

#include <gtest/gtest.h>

using cw::CommandOptions;
using cw::JobListOptions;
using Args = std::vector<std::string>;

TEST(CommandOptions, ShortLongAndRunTogetherForms)
{
    CommandOptions o;
    ASSERT_EQ(cw::parseCommandOptions({"-rqj3", "-oOUT", "--report=r.json", "--files-from", "list", "-0", "--skip-existing",
                                       "-v", "a.xlsx", "--", "-b.xls", "--c"},
                                      o),
              std::nullopt);
    EXPECT_TRUE(o.recursive && o.quiet && o.nulSeparated && o.skipExisting && o.verbose);
    EXPECT_EQ(o.jobs, 3);
    EXPECT_EQ(o.outputFolder, "OUT");
    EXPECT_EQ(o.reportFile, "r.json");
    EXPECT_EQ(o.filesFrom, Args{"list"});
    EXPECT_EQ(o.inputs, (Args{"a.xlsx", "-b.xls", "--c"}));

    // A lone "-" is an input; help and version need none; an input list alone is enough.
    CommandOptions lone, help, listed;
    EXPECT_EQ(cw::parseCommandOptions({"-"}, lone), std::nullopt);
    EXPECT_EQ(lone.inputs, Args{"-"});
    EXPECT_EQ(cw::parseCommandOptions({"-h"}, help), std::nullopt);
    EXPECT_TRUE(help.help);
    EXPECT_EQ(cw::parseCommandOptions({"--files-from=-"}, listed), std::nullopt);
}

TEST(CommandOptions, NumberOfJobs)
{
    const std::pair<const char*, int> accepted[] = {{"4", 4}, {" 3 ", 3}, {"+2", 2}, {"007", 7}, {"2147483647", 2147483647}};
    for (const auto& [text, jobs] : accepted) {
        CommandOptions o;
        EXPECT_EQ(cw::parseCommandOptions({"-j", text, "a.xls"}, o), std::nullopt) << text;
        EXPECT_EQ(o.jobs, jobs) << text;
    }
    for (const char* text : {"0", "-1", "x", "3x", "1,000", "2147483648", " "}) {
        CommandOptions o;
        EXPECT_EQ(cw::parseCommandOptions({"--jobs", text, "a.xls"}, o),
                  "-j needs a number of files of 1 or more, not \"" + std::string(text) + "\"")
            << text;
    }
}

TEST(CommandOptions, UsageErrors)
{
    struct Case {
        Args args;
        JobListOptions jobList;
        const char* error;
    };
    const auto carried = JobListOptions::Carried;
    const auto refused = JobListOptions::Refused;
    const Case cases[] = {
        {{}, carried, "no workbook to convert"},
        {{"-q"}, carried, "no workbook to convert"},
        {{"--bogus", "a"}, carried, "unknown option --bogus"},
        {{"--quiet=yes", "a"}, carried, "unknown option --quiet=yes"},
        {{"-x", "a"}, carried, "unknown option -x"},
        {{"-q\xC3\xA9", "a"}, carried, "unknown option -\xC3\xA9"}, // the whole letter, not its first byte
        {{"-o"}, carried, "-o needs a value"},
        {{"-o", ""}, carried, "--output needs a value"},
        {{"--output"}, carried, "--output needs a value"},
        {{"--report=", "a"}, carried, "--report needs a value"},
        {{"--files-from", "-", "--files-from=-"}, carried, "standard input can be read only once"},
        // Without the job list its options are refused where they stand, by the name given.
        {{"-qr", "a"}, refused, "-r is not available in this build"},
        {{"-0", "a"}, refused, "-0 is not available in this build"},
        {{"--skip-existing", "a"}, refused, "--skip-existing is not available in this build"},
        {{"--report=r", "a"}, refused, "--report is not available in this build"},
        {{"--files-from"}, refused, "--files-from needs a value"},
        {{"-x", "-r", "a"}, refused, "unknown option -x"},
    };
    for (const Case& c : cases) {
        CommandOptions o;
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + ' ';
        EXPECT_EQ(cw::parseCommandOptions(c.args, o, c.jobList), std::optional<std::string>(c.error)) << line;
    }
}
