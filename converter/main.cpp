// Entry point of the ostrane program: reads the switches, runs one
// conversion and reports an error that ends it as one line on stdout (on
// stderr when the lines themselves go to stdout).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "converter/BatchPlan.h"
#include "converter/BatchRun.h"
#include "converter/CmdLineHelper.h"
#include "converter/ConvertSettings.h"
#include "converter/Driver.h"
#include "converter/Info.h"
#include "converter/Usage.h"
#include "converter/Warnings.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SignalCleanup.h"
#include "platform/TargetFile.h"

namespace {

using namespace ostrane;

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
// The command line does not name one source and one target.
constexpr int ExitUsage = 2;
// The reader of standard output went away (as head does): the status of a
// program that SIGPIPE ended, without its abrupt end.
constexpr int ExitBrokenPipe = 128 + SIGPIPE;
constexpr std::size_t FilesOfARun = 2; // source and target

constexpr std::string_view ErrorSeparator = ": ";
constexpr std::string_view ErrorLineEnd = "\n";
constexpr std::string_view ReasonPrefix = "ostrane: ";
constexpr std::string_view OutOfMemoryClass = "EOutOfMemory";
constexpr std::string_view OutOfMemoryMessage = msg::OutOfMemory;
constexpr std::string_view UnknownErrorClass = "Exception";
constexpr std::string_view UnknownErrorMessage = "Unknown error";

void WriteOut(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// Where messages go: standard output, unless the lines go to a stream
// (standard output, a pipe, a device) where they would mix with the data.
std::FILE* MessageStream(const std::vector<std::string>& arguments) {
    return arguments.size() > 1 && IsStreamTarget(arguments[1]) ? stderr : stdout;
}

void WarnAboutUnknownSwitches(const std::vector<std::string>& arguments, std::size_t files) {
    for (const std::string& argument : UnknownSwitches(arguments, files))
        Warn("\"" + argument + "\" is no known switch; it was ignored");
}

// The character set first: the locale's names and symbols are converted
// into it as they are loaded.
void InstallUserLocale() {
    InitAnsiCharsetFromLocale();
    SetFormatSettings(LoadFormatSettingsFromLocale());
}

// Output for other tools is the same on every machine: numbers, dates and
// texts as under the C locale (decimal point, ISO dates, UTF-8).
void InstallCLocale() {
    SetAnsiCharset("UTF-8");
    SetFormatSettings(CLocaleProfile());
}

int ShowText(const std::string& text) {
    WriteOut(text);
    return ExitSuccess;
}

// More files named than a run takes (a shell pattern such as *.dbf before
// a target that is no folder): stop before anything is read or written,
// since a table would otherwise be taken for the target.
int RefuseUsage(const std::string& reason) {
    const std::string text = std::string(ReasonPrefix) + reason + "\n" + UsageLine();
    std::fwrite(text.data(), 1, text.size(), stderr);
    return ExitUsage;
}

int RefuseExtraFiles(const std::vector<std::string>& files) {
    std::string reason = std::to_string(files.size()) + " files named (";
    for (std::size_t i = 0; i < files.size(); ++i) reason += (i > 0 ? ", " : "") + files[i];
    return RefuseUsage(reason + "); several tables go into a folder: name one that exists or "
                                "end its name with /. Nothing was written");
}

// The outputs of many tables are files in a folder, never one stream.
int RefuseStreamForMany(const std::string& target) {
    return RefuseUsage("the tables of a folder go into a folder, not into " + target +
                       ". Nothing was written");
}

// --info and what follows it: the text for people under the user's locale,
// JSON as for other tools.
int ShowTableInfo(const std::vector<std::string>& arguments) {
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    InstallUserLocale();
    if (std::find(rest.begin(), rest.end(), InfoJsonSwitch) != rest.end()) InstallCLocale();
    return ShowInfo(rest);
}

int Run(const std::vector<std::string>& arguments) {
    const InfoRequest info =
        arguments.empty() ? InfoRequest::None : InfoRequestOf(arguments.front());
    if (info == InfoRequest::Help) return ShowText(HelpText());
    if (info == InfoRequest::Version) return ShowText(VersionText());
    if (info == InfoRequest::TableInfo) return ShowTableInfo(arguments);
    if (arguments.empty()) return ShowText(BannerText());
    const std::vector<std::string> files = FileArguments(arguments);
    // The target forgotten: the banner shows what is missing.
    if (arguments.size() < FilesOfARun || files.size() < FilesOfARun) {
        ShowText(BannerText());
        return ExitUsage;
    }
    // The switches are read under the user's locale, as every run does;
    // output for other tools then replaces it.
    InstallUserLocale();
    const ConvertSettings settings = ReadSettings(arguments);
    const std::vector<std::string> sources(files.begin(), files.end() - 1);
    const bool batch = IsBatchRun(sources, files.back(), settings.Form);
    if (files.size() > FilesOfARun && !batch) return RefuseExtraFiles(files);
    std::error_code noFolder;
    if (batch && IsStreamTarget(files.back()) &&
        !std::filesystem::is_directory(files.back(), noFolder))
        return RefuseStreamForMany(files.back());
    if (IsForOtherTools(settings)) InstallCLocale();
    WarnAboutUnknownSwitches(arguments, files.size());
    if (batch) return RunBatch(settings, sources, files.back());
    TA ta;
    ta.FilterText = settings.FilterText;
    return ConvertTable(ta, settings) ? ExitSuccess : ExitFailure;
}

// The error line: "<class>: <message>".
int ReportError(std::FILE* stream, std::string_view className, std::string_view message) {
    std::fflush(stdout); // whatever the run printed comes first
    std::string line(className);
    line.append(ErrorSeparator).append(message).append(ErrorLineEnd);
    std::fwrite(line.data(), 1, line.size(), stream);
    return ExitFailure;
}

// The error line; before it, on standard error, the file and the system's
// reason when a system call failed.
int ReportError(std::FILE* stream, const Exception& error, std::string_view message) {
    std::fflush(stdout);
    if (!error.SystemReason().empty()) {
        std::string reason(ReasonPrefix);
        reason.append(error.SystemReason()).append(ErrorLineEnd);
        std::fwrite(reason.data(), 1, reason.size(), stderr);
    }
    return ReportError(stream, error.ClassName(), message);
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe then fails the write, and the run ends through its
    // clean-up (the progress line erased) instead of being killed.
    std::signal(SIGPIPE, SIG_IGN);
    // An interrupted run removes its unfinished target and erases its
    // progress line.
    InstallSignalCleanup();
    int status = ExitFailure;
    std::FILE* messages = stdout;
    try {
        SetProgramName(argc > 0 ? argv[0] : nullptr);
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        messages = MessageStream(arguments);
        status = Run(arguments);
    } catch (const EBrokenPipe&) {
        status = ExitBrokenPipe;
    } catch (const ERecordError& e) {
        status = ReportError(messages, e, e.MessageWithRecord());
    } catch (const Exception& e) {
        status = ReportError(messages, e, e.Message());
    } catch (const std::bad_alloc&) {
        status = ReportError(messages, OutOfMemoryClass, OutOfMemoryMessage);
    } catch (const std::exception& e) {
        status = ReportError(messages, UnknownErrorClass, e.what());
    } catch (...) {
        status = ReportError(messages, UnknownErrorClass, UnknownErrorMessage);
    }
    std::fflush(stdout);
    return status;
}
