# The program's images (icon, frame icon bitmaps, the versions dialog's strip, the test toolbar
# strips, the MultiTerm concept editor's button icons, the editor grid's tag pieces) are made at
# build time by scripts/make_images.py from the Tango icon theme (public domain; Debian packages
# tango-icon-theme and python3-pil, which scripts/setup installs) or drawn by it.
# They land in ${QV_IMAGES_DIR}; a target whose .rc file names them, or whose code reads them,
# calls qv_use_images(target).
include_guard(GLOBAL)

set(QV_IMAGE_THEME /usr/share/icons/Tango CACHE PATH "The Tango icon theme the program's images are made from")
set(QV_IMAGES_DIR ${CMAKE_BINARY_DIR}/images)

# A Python 3 that has PIL: Debian's own first (a python3 on the PATH may be another one).
if(NOT QV_IMAGE_PYTHON)
  find_program(QV_PYTHON_ON_PATH NAMES python3)
  foreach(candidate /usr/bin/python3 ${QV_PYTHON_ON_PATH})
    if(EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import PIL" RESULT_VARIABLE pil_missing
        OUTPUT_QUIET ERROR_QUIET)
      if(pil_missing EQUAL 0)
        set(QV_IMAGE_PYTHON ${candidate} CACHE FILEPATH "The Python 3 with PIL that makes the program's images")
        break()
      endif()
    endif()
  endforeach()
endif()
if(NOT QV_IMAGE_PYTHON)
  message(FATAL_ERROR "The program's images need Python 3 with PIL (Debian package python3-pil): "
    "run scripts/setup, or set QV_IMAGE_PYTHON to a python3 that can import PIL.")
endif()
if(NOT EXISTS ${QV_IMAGE_THEME}/index.theme)
  message(FATAL_ERROR "The program's images are made from the Tango icon theme, which is not in "
    "${QV_IMAGE_THEME} (Debian package tango-icon-theme): run scripts/setup, or set QV_IMAGE_THEME.")
endif()

set(QV_IMAGE_FILES QVFront.ico frame16.bmp frame16_mask.bmp versions.bmp
  toolbar16.bmp toolbar24.bmp toolbar16_face.bmp ribbon.bmp
  mtdelete.ico mtadd.ico mtedit.ico mtfind.ico
  tagmiddle.bmp tagleft.bmp tagright.bmp tagleftpointed.bmp tagrightpointed.bmp)
list(TRANSFORM QV_IMAGE_FILES PREPEND ${QV_IMAGES_DIR}/ OUTPUT_VARIABLE qv_image_outputs)
add_custom_command(OUTPUT ${qv_image_outputs}
  COMMAND ${QV_IMAGE_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/make_images.py
          --icons ${QV_IMAGE_THEME} --out ${QV_IMAGES_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_images.py ${QV_IMAGE_THEME}/index.theme
  COMMENT "Making the program's images from the Tango icons"
  VERBATIM)
add_custom_target(qv_images DEPENDS ${qv_image_outputs})

# The target's resources and code see the images: its .rc file names them by file name (the
# images folder is on its include path), its code finds the folder as QV_IMAGES_DIR.
function(qv_use_images target)
  add_dependencies(${target} qv_images)
  target_include_directories(${target} PRIVATE ${QV_IMAGES_DIR})
  target_compile_definitions(${target} PRIVATE QV_IMAGES_DIR="${QV_IMAGES_DIR}")
endfunction()
