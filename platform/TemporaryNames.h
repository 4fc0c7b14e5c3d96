// The names of what the program makes beside a file or folder before it moves it into place
// (the atomic writer's temporaries, the staged website folders), and the removal of those a
// run left behind when it was killed.
//
// A temporary's name says which process made it: ".<name>.kelvara-S-B-P-T-R", with S the
// process space (the machine and its process-id namespace), B the boot, P the process id, T
// the process's start time (so a process id used again is not taken for the one that made
// the file) and R a random tag. A run that is gone cannot finish or remove its temporaries:
// whoever next writes into that folder removes them. A temporary is removed only when its
// process space is this one and its process no longer runs (an earlier boot, no such process,
// or another process under that id). A temporary of another machine (a shared network
// folder) or of another live run is never touched, nor any name of another form.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// The process a temporary belongs to, as its name records it.
struct TemporaryOwner {
    std::uint32_t space = 0;  // hash of the machine's identity and its process-id namespace
    std::uint32_t boot = 0;   // hash of the boot's identity
    pid_t process = 0;
    std::uint64_t started = 0;  // start time in clock ticks since boot; 0 when unknown
    bool operator==(const TemporaryOwner&) const = default;
};

// This process (a forked child is a process of its own).
TemporaryOwner ThisProcessOwner();
// A process of this machine and boot by its id, with its start time as the system gives it
// (0 when it cannot be read); for tests that need a run other than their own.
TemporaryOwner ProcessOwner(pid_t process);

// A hidden name, unique with a random tag, for something made beside `name` and moved over it
// once complete, owned by `owner`. The name is cut where the whole would not fit in one name.
std::string TemporaryNameFor(const std::string& name, const TemporaryOwner& owner = ThisProcessOwner());

// The owner a name of the form above records; nothing for any other name.
std::optional<TemporaryOwner> OwnerOfTemporaryName(const std::string& name);

// Whether `name` (a bare name) is one the program makes for what it has half made: of the
// form above, or of the earlier form ".<name>.kelvara-<12 hex digits>" that says no process.
// Lists of a user's files leave such names out.
bool IsTemporaryName(std::string_view name);

// Whether the process of `owner` has ended: false whenever that cannot be told for sure (a
// process of another machine, a process whose start time cannot be read).
bool HasEnded(const TemporaryOwner& owner);

// Removes from `folder` the temporaries (files, and staged folders with what they hold) whose
// process has ended. Returns how many it removed; what cannot be removed stays.
int RemoveAbandonedTemporaries(const std::string& folder);

// RemoveAbandonedTemporaries, at most once a minute per folder, for a writer about to make a
// temporary there: a run writing a thousand files into one folder lists it once, and a later
// run still finds what a run killed meanwhile left.
void RemoveAbandonedTemporariesBeforeWriting(const std::string& folder);

}  // namespace kelvara
