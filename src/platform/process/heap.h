// The program's heap, taken from the system in large steps and touched
// ahead of use. A fresh page costs a fault on its first write, some three
// microseconds in a virtual machine; a start-up on a large directory and
// catalogue writes to some four hundred of them on the program's own
// thread.
#pragma once

// Sets how the heap grows (in steps of a megabyte, large blocks from it
// too, nothing given back on the way) and has a thread of its own
// write-fault the next megabyte of it while the program goes on. On a
// single processor only the growth is set. Call once, first thing.
void heap_prepare();

// For a thread that builds much that outlives the piece of work it was
// built for (a read-ahead worker, whose listings go into the cache): glibc
// gives such a thread a heap of its own, which it grows page by page, each
// step a call to the kernel that holds up the page faults of every other
// thread meanwhile. This grows it at once to what a worker mostly reaches;
// nothing is written, so nothing more is resident. Call first thing in the
// thread; nothing where heap_prepare did not set the heap up.
void heap_prepare_thread();
