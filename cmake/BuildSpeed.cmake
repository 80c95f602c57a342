# What makes the build fit a small machine: a compiler cache that a fresh
# clone in another folder can hit, the mold linker, and the Qt, GoogleTest and
# standard headers parsed once per build instead of once per source. Each of
# them is only a speed-up: without ccache or mold, or with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON, the same build comes out.

option(VEXLO_USE_CCACHE "Compile through ccache when it is installed" ON)
option(VEXLO_USE_MOLD "Link with mold when it is installed" ON)

find_program(VEXLO_CCACHE ccache)
if(VEXLO_USE_CCACHE AND VEXLO_CCACHE)
  # Paths under the source folder are hashed relative to the build folder and
  # the build folder itself is not hashed, so two clones share their objects.
  # The precompiled headers need the pch_defines and time_macros sloppiness.
  # The include files' times stay checked: a header changed while a compile
  # reads it (a merge or an edit during a build) would otherwise store that
  # object under the header's new contents, and every later build of those
  # contents, in any clone, would get the stale object. Both presets of one
  # commit take under half a gigabyte of the cache, so many commits fit.
  set(launcher env
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros
      CCACHE_COMPILERCHECK=content
      CCACHE_MAXSIZE=5G
      ${VEXLO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  message(STATUS "Compiling through ${VEXLO_CCACHE}")
endif()

find_program(VEXLO_MOLD mold)
if(VEXLO_USE_MOLD AND VEXLO_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1)
  add_link_options(-fuse-ld=mold)
  message(STATUS "Linking with ${VEXLO_MOLD}")
endif()

# A precompiled header that cannot be used is said, not silently skipped.
add_compile_options(-Winvalid-pch)

# Two precompiled headers: one for the layers and the programs made of them,
# one that adds GoogleTest and QTest for the tests. Each is made once, in a
# target of its own, and reused by every target of its kind, which is why all
# of them are compiled with the same flags and Qt modules. A source that must
# not see them says so with the SKIP_PRECOMPILE_HEADERS source property.
set(VEXLO_PCH_LAYERS
    <algorithm> <array> <atomic> <cstddef> <cstdint> <cstring> <functional> <map>
    <memory> <mutex> <optional> <string> <unordered_map> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
    <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QStringView>
    <QApplication> <QEvent> <QFont> <QFontMetrics> <QImage> <QKeyEvent> <QLabel>
    <QMouseEvent> <QPainter> <QPushButton> <QRect> <QScrollBar> <QWidget>)
set(VEXLO_PCH_TESTS ${VEXLO_PCH_LAYERS} <set> <thread> <gtest/gtest.h> <gmock/gmock.h>
    <QTemporaryDir> <QTest>)
set(VEXLO_PCH_QT Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::PrintSupport)
# A precompiled header serves only compiles with the same macros, and each Qt
# module a target links defines one: every target says all of them, whichever
# modules it links.
add_compile_definitions(QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB QT_NETWORK_LIB QT_PRINTSUPPORT_LIB)

add_library(vexlo_pch_layers OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
target_link_libraries(vexlo_pch_layers PRIVATE ${VEXLO_PCH_QT})
target_precompile_headers(vexlo_pch_layers PRIVATE ${VEXLO_PCH_LAYERS})

if(VEXLO_BUILD_TESTS OR VEXLO_BUILD_BENCH)
  find_package(GTest REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  # Qt's test library puts the consumer's source and build folders on every
  # compile line, for QFINDTESTDATA, which no test uses: without them a test
  # compiles the same in every clone, and one precompiled header fits all.
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
  add_library(vexlo_pch_tests OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
  target_link_libraries(vexlo_pch_tests PRIVATE ${VEXLO_PCH_QT} Qt6::Test GTest::gtest GTest::gmock)
  target_precompile_headers(vexlo_pch_tests PRIVATE ${VEXLO_PCH_TESTS})
endif()

# Gives Target the precompiled headers of Kind (layers or tests).
function(vexlo_use_pch target kind)
  target_precompile_headers(${target} REUSE_FROM vexlo_pch_${kind})
endfunction()
