// A piece of a test run in a process of its own, started afresh: this test
// program run again for the test that asks (the threadsafe style of death
// tests), so that nothing the program keeps for its whole life (the DOS
// layer's workers, sized once from the processors it may run on; their
// stop, which is final) has begun there yet. The child runs the test again
// from its start up to the call, then the body: what the test does before
// the call happens in the child too, so call it first, or make the tree
// inside the body.
//
//   const std::string alone = in_fresh_process(1, [] { return walk(); });
//   EXPECT_EQ(walk(), alone);
#pragma once

#include <functional>
#include <string>

// Runs body in the fresh process, on the first `processors` processors of
// this one's affinity mask (0: on all of them), and returns what body
// returned. A failure in the child, or a child that does not exit with
// status 0, fails the test.
std::string in_fresh_process(unsigned processors, const std::function<std::string()>& body);

// The processors this process may run on.
unsigned processors_here();
