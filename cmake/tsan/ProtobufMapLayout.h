// Force-included into every source of a ThreadSanitizer build (ProjectTarget.cmake), ahead
// of anything else. Build glue, not project code.
//
// Under ThreadSanitizer (__SANITIZE_THREAD__) protobuf's map_field.h gives MapFieldBase two
// more members, so every message with a map field gets another layout in our instrumented
// code than in Debian's libprotobuf, which is built without the sanitizer and still reads
// and writes the old one (the map's state, lock and repeated view; the generated messages'
// members behind them). The mix corrupts memory in any code that touches a map field.
// Including map_field.h here with the macro hidden fixes the layout to the library's for
// the whole translation unit; its include guard keeps later includes from changing it.
#pragma once

// libstdc++ reads the macro once, in its configuration header, to turn on its own
// annotations for the sanitizer: that header comes first, with the macro still in place.
#include <cstddef>

#pragma push_macro("__SANITIZE_THREAD__")
#undef __SANITIZE_THREAD__
#include <google/protobuf/map_field.h>
#pragma pop_macro("__SANITIZE_THREAD__")
