# Run after protoc: renames the generated accessors of fields whose names are C library
# macros. A field named `errno` makes protoc emit `errno()`, which the <cerrno> macro
# turns into invalid code; the getter becomes `errno_()`, the same trailing underscore
# protoc itself gives fields named after C++ keywords (`operator_()`). set_errno(),
# clear_errno(), mutable_errno() and kErrnoFieldNumber stay as protoc spells them, and
# the schemas, the wire format and the descriptors are untouched.
#
# Usage: cmake -DGENERATED_DIR=<protoc --cpp_out folder> -P RenameMacroAccessors.cmake
set(macro_names errno)

file(GLOB generated ${GENERATED_DIR}/*.pb.h ${GENERATED_DIR}/*.pb.cc)
foreach(path IN LISTS generated)
  file(READ ${path} text)
  set(renamed "${text}")
  foreach(name IN LISTS macro_names)
    # Only the bare getter: a name followed by "()" after a character that cannot be part
    # of an identifier (so _internal_errno() and set_errno() are left alone).
    string(REGEX REPLACE "([^A-Za-z0-9_])${name}\\(\\)" "\\1${name}_()" renamed "${renamed}")
  endforeach()
  if(NOT renamed STREQUAL text)
    file(WRITE ${path} "${renamed}")
  endif()
endforeach()
