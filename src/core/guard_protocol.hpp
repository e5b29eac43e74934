#pragma once
// The wire between the host and corvane-core-guard, the small single-threaded
// program that owns one core launch: it starts the core inside a process tree of
// its own and kills that whole tree on request or as soon as the host is gone.
// Both sides include this header; it must stay free of host dependencies.
#include <cstdint>

namespace corvane::core::guard {

// Descriptors the guard is started with, and nothing else.
inline constexpr int kControlFd = 0;     // read end of the host's control pipe
inline constexpr int kCoreStdoutFd = 1;  // write end of the core's stdout pipe
inline constexpr int kCoreStderrFd = 2;  // write end of the core's stderr pipe
inline constexpr int kReportFd = 3;      // write end of the report pipe

// The guard's arguments after argv[0]: the core program, its working directory,
// then the core's own arguments. Its environment is the core's environment.
inline constexpr int kFirstCoreArgument = 3;

// Host -> guard: one byte per command. End of file on the control pipe means the
// host is gone (however it ended) and works like Kill followed by the guard's exit.
enum class Command : char {
  Release = 'r',  // the host holds the core's identity: the guard may now reap it
  Kill = 'k',     // kill the core's process group and every descendant, reap them
  Count = 'c',    // report the number of live descendants
};

// Guard -> host: fixed-size records.
enum class ReportKind : std::uint32_t {
  Started = 1,      // value: core pid; extra: start time (field 22 of /proc/<pid>/stat)
  SetupFailed = 2,  // value: errno; extra: SetupStep
  ExecFailed = 3,   // value: errno of the step that failed in the core's child; extra: ChildStep
  Exited = 4,       // value: the core's wait status
  Count = 5,        // extra: number of live descendants
};

enum class SetupStep : std::uint64_t { Subreaper = 1, Signals = 2, ExecPipe = 3, Fork = 4, Arguments = 5 };
enum class ChildStep : std::uint64_t { ProcessGroup = 1, DeathSignal = 2, NullInput = 3, WorkingDirectory = 4,
                                       CloseDescriptors = 5, Exec = 6 };

struct Report {
  std::uint32_t kind = 0;
  std::int32_t value = 0;
  std::uint64_t extra = 0;
};
static_assert(sizeof(Report) == 16);

}  // namespace corvane::core::guard
