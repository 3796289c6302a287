# Every library the program links. One place, so modules never need to touch the build.
find_package(PkgConfig REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent DBus Svg Xml Test Pdf PdfWidgets)
find_package(QCoro6 REQUIRED COMPONENTS Core Network DBus)
find_package(Qt6Keychain REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(LibArchive REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-qt6)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw)
pkg_check_modules(DLIB REQUIRED IMPORTED_TARGET dlib-1)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
# dlib's pkg-config file names BLAS, LAPACK and its image libraries by path; CMake would pass them as
# options ahead of the objects, where the linker drops them. Link them as libraries instead.
set_property(TARGET PkgConfig::DLIB APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${DLIB_LDFLAGS_OTHER})

find_library(CLD2_FULL_LIBRARY NAMES cld2_full REQUIRED)
find_library(CLD2_LIBRARY NAMES cld2 REQUIRED)
find_path(CLD2_INCLUDE_DIR NAMES cld2/public/compact_lang_det.h REQUIRED)
add_library(plivet_cld2 INTERFACE)
# libcld2_full holds only the larger tables; the code is in libcld2. The full tables come first so
# their symbols take the place of the small built-in ones, and are kept even under --as-needed.
target_link_libraries(plivet_cld2 INTERFACE
  "-Wl,--push-state,--no-as-needed" ${CLD2_FULL_LIBRARY} "-Wl,--pop-state" ${CLD2_LIBRARY})
target_include_directories(plivet_cld2 SYSTEM INTERFACE ${CLD2_INCLUDE_DIR})

find_library(MECAB_LIBRARY NAMES mecab REQUIRED)
find_path(MECAB_INCLUDE_DIR NAMES mecab.h REQUIRED)
add_library(plivet_mecab INTERFACE)
target_link_libraries(plivet_mecab INTERFACE ${MECAB_LIBRARY})
target_include_directories(plivet_mecab SYSTEM INTERFACE ${MECAB_INCLUDE_DIR})
