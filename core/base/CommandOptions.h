// The command line of the converting commands (calderwick-convert and the engine command): one
// parser, so both understand the same options and word their usage errors the same way.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cw {

// The exit statuses: every file converted (or skipped as up to date), a file failed, or the
// command line was wrong (or the output folder could not be made).
inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRecovered = 3; // none failed, but some damaged file was stored as recovered

struct CommandOptions {
    std::string outputFolder;           // -o: "" means beside each input
    bool recursive = false;             // -r
    std::vector<std::string> filesFrom; // --files-from, in order ("-" is standard input)
    bool nulSeparated = false;          // -0
    bool skipExisting = false;
    std::string reportFile;             // --report
    int jobs = 0;                       // -j; 0: the number of cores
    bool quiet = false;                 // -q
    bool verbose = false;               // -v
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;    // files and folders, in order
};

// Whether the command carries the job list, which the folder walk (-r), the input lists
// (--files-from, -0), --skip-existing and --report need. Without it they are usage errors.
enum class JobListOptions { Carried, Refused };

// Reads args (without the program name) into options. Returns the usage error's message, or
// nullopt when the command line is sound.
std::optional<std::string> parseCommandOptions(const std::vector<std::string>& args, CommandOptions& options,
                                               JobListOptions jobList = JobListOptions::Carried);

} // namespace cw
