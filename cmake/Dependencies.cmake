# Every dependency comes from the distribution's packages; nothing is fetched at build time.
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(simdjson 3 REQUIRED CONFIG)
find_package(Boost 1.81.0 EXACT REQUIRED CONFIG COMPONENTS json)

if(BRINDLE_TESTS)
  find_package(GTest REQUIRED CONFIG)
endif()
if(BRINDLE_BENCHMARKS)
  find_package(benchmark REQUIRED CONFIG)
endif()
