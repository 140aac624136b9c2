# Compiles every file of the built interface into one GResource C source.
# Run at build time so a fresh web build is picked up; the output is replaced
# only when its content changes, so an unchanged interface relinks nothing.
file(MAKE_DIRECTORY ${WORK})
set(source_dir ${DIST})
if(NOT EXISTS ${DIST}/index.html)
  # The interface has not been built: embed a page that says so.
  set(source_dir ${WORK}/placeholder)
  file(MAKE_DIRECTORY ${source_dir})
  file(WRITE ${source_dir}/index.html
"<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Paperlark</title></head>
<body style=\"font:14px sans-serif;background:#f7f3ec;color:#2b2723;display:grid;place-items:center;height:100vh;margin:0\">
<p>The interface was not built. Run the set-up command from the README.</p>
<script src=\"/placeholder.js\"></script></body></html>\n")
  file(WRITE ${source_dir}/placeholder.js
    "requestAnimationFrame(function(){try{window.__PAPERLARK__.window.show()}catch(e){}});\n")
endif()

file(GLOB_RECURSE files RELATIVE ${source_dir} ${source_dir}/*)
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/app/paperlark/ui\">\n")
foreach(f ${files})
  string(REPLACE "&" "&amp;" f_xml "${f}")
  string(APPEND xml "    <file>${f_xml}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${WORK}/ui.gresource.xml.new "${xml}")

find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
execute_process(
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --c-name paperlark_ui
          --sourcedir=${source_dir} --target=${WORK}/ui_resources.c.new ${WORK}/ui.gresource.xml.new
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed")
endif()
file(COPY_FILE ${WORK}/ui_resources.c.new ${OUT} ONLY_IF_DIFFERENT)
