// vesk: packs folders into archives and gets them out again.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_table.h"
#include "commands.h"
#include "console.h"
#include "env.h"

namespace {

#if defined(_WIN32)
// Text for --help alone, spliced into kUsageEnd by string-literal concatenation.
#define VESK_CHARSETS "any code page\n                (CP1252, CP1250, CP932, UTF-8...)"
#define VESK_DEFAULT_CHARSET "the system's ANSI code page"
#else
#define VESK_CHARSETS "any name iconv\n                knows (CP1252, CP1250, CP932, UTF-8...)"
#define VESK_DEFAULT_CHARSET "CP1252, the home platform's"
#endif

// What follows the commands' lines in --help.
const char kUsageEnd[] =
    "       vesk -h | --help | --version\n"
    "An ARCHIVE of \"-\" is standard output for pack and standard input for the\n"
    "others but mount, never a terminal; a file named \"-\" is ./-.\n"
    "OPTIONS: -q prints no progress lines and no summary. -- ends the options, so\n"
    "that an operand may begin with \"-\".\n"
    "-j N, --jobs=N  threads that write the files extract makes, with the same\n"
    "                result and output as one; default: the processors online,\n"
    "                at most 8.\n"
    "                pack with N above 1 reads the next files ahead on 8 x N\n"
    "                threads, with the same archive and output as one.\n"
    "--charset=NAME  the character set of the archive's names: " VESK_CHARSETS ",\n"
    "                or raw for bytes as they stand; by default\n"
    "                " VESK_DEFAULT_CHARSET ".\n"
    "                Names are packed, shown, matched and created in this system's\n"
    "                own form; a name with no form on the other side is named and\n"
    "                left out. vesk --charset=CP932 extract japan.vsk out extracts\n"
    "                a Japanese Windows archive; vesk --charset=UTF-8 pack dir a.vsk\n"
    "                packs for a reader that takes UTF-8.\n"
    "--exclude=TEXT  pack, extract and diff leave out each entry whose name\n"
    "                contains TEXT (pack: a folder with its tree); repeatable.\n"
    "--sort=name     pack each folder's entries in byte order of their stored\n"
    "                names, not the file system's: the same tree gives the same\n"
    "                archive on any machine.\n"
    "--progress      one line on standard error, redrawn in place of the progress\n"
    "                lines: bytes done of the total, rate, time left (pack: bytes\n"
    "                and files so far); pack, extract, test and cat, and only\n"
    "                where standard error is a terminal.\n"
    "FILTER is matched case-sensitively against the whole name; \"/\" separates\n"
    "folders, and \"*\" at its start selects all (said on standard error). A file\n"
    "is taken when its name contains any FILTER.\n"
    "Each problem is named on standard error as it happens, and the rest goes on;\n"
    "nothing waits for a key. A file that can't be extracted whole is removed.\n"
    "Archives keep names, sizes and contents only: no permissions, no times, and a\n"
    "link is stored as the file it names.\n"
    "Exit status: 0  all done; test: the archive is whole\n"
    "             1  a problem was named (a FILTER that selects no file included);\n"
    "                diff: the archive and DIR differ\n"
    "             2  wrong usage, an unknown character set, archive data bound\n"
    "                for a terminal or read from one, or no FUSE to mount with;\n"
    "                diff: any trouble\n";

// Every usage error ends with status 2.
int usageError(const std::string& what) {
  std::fprintf(stderr, "vesk: %s\nTry 'vesk --help' for more information.\n", what.c_str());
  return 2;
}

// Results that could not be written are a failure too (a full disk, a
// closed pipe).
int withOutputChecked(int status, FILE* results) {
  // Both the chosen results stream and stdout are flushed and checked, because -q can make results
  // another stream; a lost write turns any status, even 2, into 1.
  const bool lost = std::fflush(results) != 0 || std::ferror(results) != 0 || std::fflush(stdout) != 0 ||
                    std::ferror(stdout) != 0;
  if (!lost) return status;
  vesk_tool::complain("standard output", "write error", std::strerror(errno));
  return 1;
}

// The home platform writes names in its ANSI code page: Windows-1252 for
// the languages of the format's own texts. Windows itself knows its own.
#if defined(_WIN32)
const char kDefaultCharset[] = "";
#else
const char kDefaultCharset[] = "CP1252";
#endif

// parseJobs takes two digits at most, so up to 99; this caps it lower.
constexpr unsigned kMostJobs = 64;

// Archive data never passes a terminal, where the tool would wait for
// typing or write bytes on the screen: an exit status where an ARCHIVE of
// "-" would.
int refuseTerminal(const vesk_tool::Command& command) {
  // Only the archive's direction is checked: stdin for a command that reads the archive, stdout
  // for any other.
  if (command.stream == vesk_tool::ArchiveStream::kInput) {
    if (!vesk::console::isTerminal(stdin)) return 0;
    std::fputs("vesk: refusing to read archive data from a terminal\n", stderr);
    return 2;
  }
  if (vesk::console::isTerminal(stdout)) {
    std::fputs("vesk: refusing to write archive data to a terminal\n", stderr);
    return 2;
  }
  return 0;
}

// Archive or file data takes standard output's place, as a binary stream,
// and progress lines go to standard error.
int takeOutput(std::unique_ptr<vesk::WritableFile>* archiveOut) {
  *archiveOut = vesk::console::takeStandardOutput();
  if (*archiveOut != nullptr) return 0;
  vesk_tool::complain("standard output", "can't be written", vesk::Env::Default()->lastFailureReason());
  return 1;
}

// Sets standard output aside for a command that writes its archive or
// files' data there; an exit status where the command must not start.
int prepareArchiveStream(const vesk_tool::Command& command, const std::vector<std::string>& operands,
                         std::unique_ptr<vesk::WritableFile>* archiveOut) {
  // Only when the archive operand is "-": a reading command leaves standard output for its
  // results, while a writing one takes it.
  if (command.stream != vesk_tool::ArchiveStream::kNone &&
      operands[command.archiveOperand] == vesk_tool::kStandardStream) {
    if (const int refused = refuseTerminal(command)) return refused;
    if (command.stream == vesk_tool::ArchiveStream::kOutput) return takeOutput(archiveOut);
  }
  // A command that writes file data takes standard output whatever its archive operand is.
  return command.writesData ? takeOutput(archiveOut) : 0;
}

bool parseJobs(const std::string& text, unsigned* jobs) {
  // Two digits at most, so stoul can't overflow or throw; "08" gives 8, while "100" and "0" are
  // refused.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned count = static_cast<unsigned>(std::stoul(text));
  if (count < 1 || count > kMostJobs) return false;
  *jobs = count;
  return true;
}

int run(int argc, char** argv, FILE** results) {
  bool quiet = false;
  bool foreground = false;
  bool options = true;
  // Files are created side by side by the kernel; past a few threads the
  // disk, not the processors, sets the pace.
  unsigned jobs = std::min(vesk::console::onlineProcessors(), 8u);
  std::string charset = kDefaultCharset;
  std::vector<std::string> exclusions;
  bool sortedByName = false;
  bool progress = false;
  std::vector<std::string> words;
  // Options are taken anywhere among the words until "--", after which every word, "-q" too, is an
  // operand; a lone "-" is always an operand, since the unknown-option test needs more than one
  // character.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options && word == "--") {
      options = false;
    } else if (options && word == "-q") {
      quiet = true;
    } else if (options && word == "-f") {
      foreground = true;
    } else if (options && (word.rfind("-j", 0) == 0 || word == "--jobs" || word.rfind("--jobs=", 0) == 0)) {
      // As getopt_long takes it: -j N, -jN, --jobs N and --jobs=N.
      const std::string count = word == "-j" || word == "--jobs" ? (i + 1 < argc ? argv[++i] : "")
                                : word[1] == 'j'                 ? word.substr(2)
                                                                 : word.substr(std::strlen("--jobs="));
      // A missing value reaches parseJobs as an empty text and is refused; "-j4" and "--jobs=4"
      // both give "4".
      if (!parseJobs(count, &jobs)) {
        return usageError("-j takes a number of threads from 1 to " + std::to_string(kMostJobs));
      }
    } else if (options && (word == "-h" || word == "--help")) {
      std::fputs((vesk_tool::commandUsage() + kUsageEnd).c_str(), stdout);
      return 0;
    } else if (options && (word == "--charset" || word.rfind("--charset=", 0) == 0)) {
      // "--charset" as the last word leaves the name empty, which is refused next.
      charset = word == "--charset" ? (i + 1 < argc ? argv[++i] : "") : word.substr(std::strlen("--charset="));
      if (charset.empty()) return usageError("--charset needs a NAME");
    } else if (options && (word == "--exclude" || word.rfind("--exclude=", 0) == 0)) {
      if (word == "--exclude" && i + 1 >= argc) return usageError("--exclude needs a TEXT");
      // Each occurrence adds one text, in the order given.
      exclusions.push_back(word == "--exclude" ? argv[++i] : word.substr(std::strlen("--exclude=")));
    } else if (options && (word == "--sort" || word.rfind("--sort=", 0) == 0)) {
      const std::string order = word == "--sort" ? (i + 1 < argc ? argv[++i] : "") : word.substr(std::strlen("--sort="));
      // "name" is the only order accepted.
      if (order != "name") return usageError("--sort takes name");
      sortedByName = true;
    } else if (options && word == "--progress") {
      progress = true;
    } else if (options && word == "--version") {
      std::puts("1.0.0.1");
      return 0;
    } else if (options && word.size() > 1 && word[0] == '-') {
      return usageError("unknown option " + word);
    } else {
      words.push_back(word);
    }
  }
  if (words.empty()) return usageError("no command given");
  // The character set is checked before the command is looked up, so an unknown one is reported
  // even when the command name is wrong too.
  const std::unique_ptr<vesk::NameCodec> codec = vesk::Env::Default()->openNameCodec(charset);
  if (codec == nullptr) {
    std::fprintf(stderr, "vesk: %s: unknown character set\n", charset.c_str());
    return 2;
  }
  const vesk_tool::Command* command = vesk_tool::findCommand(words[0]);
  if (command == nullptr) return usageError("unknown command " + words[0]);
  // Whether a command takes -f is read from its options text.
  if (foreground && std::string(command->options).find("-f") == std::string::npos) {
    return usageError("-f is for mount only");
  }
  const std::vector<std::string> operands(words.begin() + 1, words.end());
  // Operand counts come from the command's table entry; the message is the command's own.
  if (operands.size() < command->fewestOperands || operands.size() > command->mostOperands) {
    return usageError(command->wrongOperands);
  }
  // Asked before standard output is set aside, which sends it elsewhere.
  const bool outputIsTerminal = vesk::console::isTerminal(stdout);
  std::unique_ptr<vesk::WritableFile> archiveOut;
  if (const int refused = prepareArchiveStream(*command, operands, &archiveOut)) return refused;
  // -q replaces the results stream; where silence gives none, results fall back to stdout.
  if (quiet) *results = vesk::console::silence();
  if (*results == nullptr) *results = stdout;
  // archiveOut stays owned by run for the handler's whole run; the call only borrows it.
  vesk_tool::Invocation call{operands, quiet, jobs, *codec, *results, archiveOut.get(),
                            outputIsTerminal, exclusions, sortedByName, progress};
  call.foreground = foreground;
  return command->handler(call);
}

}  // namespace

int main(int argc, char** argv) {
  // The C and POSIX locales count as UTF-8, as Python takes them.
  const char* locale = std::setlocale(LC_CTYPE, "");
  // A locale that can't be set, or the plain C or POSIX one, is replaced; the outcome of that
  // second attempt isn't checked.
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    (void)std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  FILE* results = stdout;
  // run may point results at another stream, which withOutputChecked then checks along with
  // stdout.
  const int status = run(argc, argv, &results);
  return withOutputChecked(status, results);
}
