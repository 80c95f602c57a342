# Included by the root build when the tests or the benchmarks are built: some
# benchmarks build their machines with the tests' fixture builder.
find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Test)

# Shared test support, in two parts so that a layer's tests link that layer
# and the ones below it only:
#   test_support_platform  the machine fixture builder and the test main that
#                          starts the platform (offscreen Qt, virtual clock,
#                          scripted message boxes), QTest and screenshots;
#   test_support           the fakes of the foundation's seams, and a test main
#                          that also starts the foundation.
# A support source that needs more than the platform goes in support_above.
set(support ${PROJECT_SOURCE_DIR}/tests/support)
set(support_above ${support}/fake_core_services.cpp)
set(support_mains ${support}/test_main.cpp ${support}/test_layers_platform.cpp ${support}/test_layers_foundation.cpp)
file(GLOB_RECURSE support_platform CONFIGURE_DEPENDS ${support}/*.cpp)
list(REMOVE_ITEM support_platform ${support_above} ${support_mains})
add_library(test_support_platform STATIC ${support_platform})
target_include_directories(test_support_platform PUBLIC ${PROJECT_SOURCE_DIR}/tests)
# The test windows are built into the platform's window table itself.
set_source_files_properties(${support}/windows/test_windows.cpp PROPERTIES INCLUDE_DIRECTORIES
                            ${PROJECT_BINARY_DIR}/include/platform/all)
target_link_libraries(test_support_platform PUBLIC platform Qt6::Test GTest::gtest GTest::gmock)
# Screenshots go to <build>/screenshots. Only the one source that says where
# is compiled with the build folder's name, so the others stay the same
# compile in every clone and a compiler cache serves them all.
set_source_files_properties(${support}/windows/screenshot.cpp PROPERTIES COMPILE_DEFINITIONS VEXLO_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_library(test_main_platform OBJECT ${support}/test_main.cpp ${support}/test_layers_platform.cpp)
target_link_libraries(test_main_platform PUBLIC test_support_platform)

add_library(test_support STATIC ${support_above})
target_link_libraries(test_support PUBLIC foundation test_support_platform)
add_library(test_main OBJECT ${support}/test_main.cpp ${support}/test_layers_foundation.cpp)
target_link_libraries(test_main PUBLIC test_support)
foreach(target test_support_platform test_main_platform test_support test_main)
  vexlo_use_pch(${target} tests)
endforeach()
