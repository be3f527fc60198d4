#pragma once

#include <windows.h>

#include <string>

namespace test_support {

// A name for this test's kernel objects: every process of the Wine prefix shares one namespace,
// and tests run in parallel, so the name carries the process id and a counter.
std::string UniqueObjectName(const std::string& stem);

// Whether a named event, mutex or file mapping of exactly this name exists.
bool EventExists(const std::string& name);
bool MutexExists(const std::string& name);
bool MappingExists(const std::string& name);

// Whether two handles, of this process, lead to one kernel object. A closed handle leads to none;
// its number may already lead to another object, since Wine hands it out again at once.
bool SameObject(HANDLE first, HANDLE second);

// A crash on a thread-pool thread can end the process with exit code 0 and no verdict; from this
// call on, an unhandled exception on any thread prints its code and address and ends the process
// with exit code 3 instead.
void FailLoudlyOnCrash();

} // namespace test_support
