# Fails when the engine (or another library kept free of the window) reaches
# for Qt Gui or Qt Widgets: a source under
# ENGINE_DIR that includes one of their headers (by class name, such as
# <QLabel>, or by path, such as <QtGui/qcolor.h>), or a link library of the
# engine's target (listed in LINK_LIBRARIES_FILE) that names Gui, Widgets,
# Charts or OpenGL. GUI_HEADER_DIRS lists the folders of those modules'
# headers; every header name found there is refused.
#   cmake -DENGINE_DIR=... -DLINK_LIBRARIES_FILE=... "-DGUI_HEADER_DIRS=a;b" -P check_engine_split.cmake

cmake_minimum_required(VERSION 3.25)

set(gui_modules "QtGui|QtWidgets|QtCharts|QtOpenGL|QtOpenGLWidgets|QtPrintSupport")
# Known even when the module folders are not found.
set(refused QWidget QLabel QColor QFont QImage QPixmap QIcon QGuiApplication QApplication
    QPainter QKeyEvent QMouseEvent QCloseEvent QAction QDialog QMainWindow QMessageBox
    QFileDialog QLineEdit QComboBox QCheckBox QTableWidget QTreeWidget QProgressBar
    QToolButton QPushButton QValidator QPalette QBrush QClipboard QScreen QWindow)
foreach(dir IN LISTS GUI_HEADER_DIRS)
  get_filename_component(module "${dir}" NAME)
  if(module MATCHES "^(${gui_modules})$" AND IS_DIRECTORY "${dir}")
    file(GLOB names RELATIVE "${dir}" "${dir}/*")
    list(APPEND refused ${names})
  endif()
endforeach()
list(REMOVE_DUPLICATES refused)

set(problems "")
file(GLOB_RECURSE sources "${ENGINE_DIR}/*.h" "${ENGINE_DIR}/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no sources under ${ENGINE_DIR}")
endif()
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    get_filename_component(name "${header}" NAME)
    if(header MATCHES "^(${gui_modules})/" OR name IN_LIST refused)
      list(APPEND problems "${source}: ${header}")
    endif()
  endforeach()
endforeach()

file(READ "${LINK_LIBRARIES_FILE}" libraries)
string(REGEX MATCHALL "[^;\n]*(Gui|Widgets|Charts|OpenGL)[^;\n]*" gui_libraries "${libraries}")
foreach(library IN LISTS gui_libraries)
  list(APPEND problems "links ${library}")
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "These sources must not use Qt Gui or Qt Widgets:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources, none of them uses Qt Gui or Qt Widgets")
