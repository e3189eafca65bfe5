// Independent pieces of one command's work, spread over the processor's cores.
#ifndef QORVAN_TOOLS_QVDICT_PARALLEL_TASKS_H
#define QORVAN_TOOLS_QVDICT_PARALLEL_TASKS_H

#include <cstddef>
#include <functional>

namespace qvdict::base {

// Calls task(i) once for each i below count, on as many threads as the
// processor runs at once (the caller's among them), and returns when all are
// done. Tasks are taken in ascending order; a task that throws stops the
// taking of further tasks, and its exception is rethrown here. The tasks must
// share nothing they change. Called from inside a task, it runs the tasks one
// after another on that task's thread.
void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace qvdict::base

#endif
