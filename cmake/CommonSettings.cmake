# Compile settings shared by every target of the project: link kf_settings.
add_library(kf_settings INTERFACE)
target_compile_features(kf_settings INTERFACE cxx_std_20)
target_compile_options(kf_settings INTERFACE -Wall -Wextra)
if(KF_WERROR)
  target_compile_options(kf_settings INTERFACE -Werror)
endif()
# The stricter warnings, for a build that looks for trouble: shadowed names, narrowing conversions,
# C casts, a polymorphic class without a virtual destructor, a hidden overload, a cast that drops
# const.
if(KF_PEDANTIC)
  target_compile_options(kf_settings INTERFACE -Wshadow -Wconversion -Wold-style-cast -Wnon-virtual-dtor
    -Woverloaded-virtual -Wcast-qual)
endif()

if(KF_SANITIZE STREQUAL "address")
  set(kf_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(KF_SANITIZE STREQUAL "thread")
  set(kf_san_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT KF_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KF_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(kf_san_flags)
  add_compile_options(${kf_san_flags})
  add_link_options(${kf_san_flags})
endif()

# Fuzz builds (clang only): every library is instrumented for coverage and checked by ASan and
# UBSan; the fuzz targets add the libFuzzer driver when they link.
if(KF_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KF_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kf_add_gtest(name SOURCES ... LIBS ... [NO_MAIN] [LABELS ...] [TIMEOUT seconds]): a GoogleTest
# program registered with CTest, linked with the test-support library. Every test runs on Qt's
# offscreen platform, so window suites need no display; KF_TEST_SOURCE_DIR names the source tree
# for fixtures. A test that needs other environment sets it itself.
function(kf_add_gtest name)
  cmake_parse_arguments(arg "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  target_link_libraries(${name} PRIVATE kf_settings ${arg_LIBS} kf_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE KF_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT arg_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # A test never writes into the user's cache folder.
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION
    "XDG_CACHE_HOME=set:${PROJECT_BINARY_DIR}/test-cache")
  if(arg_LABELS)
    list(APPEND properties LABELS "${arg_LABELS}")
  endif()
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
