// The logging library ships as one source file to compile into exactly one library.
#include <easylogging++.cc>
