// The standard streams and the terminal as the vesk tool uses them. The
// library never does: they stand apart from Env.
#ifndef VESK_PLATFORM_CONSOLE_H_
#define VESK_PLATFORM_CONSOLE_H_

#include <cstdio>
#include <memory>
#include <string>

#include "archive_files.h"

namespace vesk {
namespace console {

// Sends standard output to the null device, so that nothing is printed.
// Returns a stream to the former standard output, for the tool's results.
FILE* silence();

// Standard input as a file of its own, for an archive read from it; it
// stays readable after silence(). nullptr when there is none.
std::unique_ptr<SequentialFile> standardInput();

// Standard output as a file of its own, for archive data;
// standard output itself then goes to standard error, where progress
// lines belong while archive data takes their place. nullptr when there
// is none.
std::unique_ptr<WritableFile> takeStandardOutput();

// Whether stream is a terminal, which archive data must never reach.
bool isTerminal(FILE* stream);

// Once a pack has put its archive in place, SIGINT, SIGTERM and SIGHUP
// wait for the process to end, which then ends as the pack did: a signal
// that comes after the pack succeeded can't make it look failed. Nothing
// to do where the system has no such signals.
void holdInterruptsOncePacked();

// The processors the tool may write files on; 1 where it works on one
// thread.
unsigned onlineProcessors();

// A Windows-1252 text in the encoding of the user's terminal.
std::string toTerminalEncoding(const std::string& windows1252);

}  // namespace console
}  // namespace vesk

#endif  // VESK_PLATFORM_CONSOLE_H_
