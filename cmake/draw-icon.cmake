# cmake -DRSVG_CONVERT=… -DICOTOOL=… -DSVG=… -DICO=… -DSIZES="16;32;48;256" -P draw-icon.cmake
# Draws SVG at each size and joins the drawings into the icon ICO: the largest size as
# a PNG inside it (as Windows keeps its 256-pixel icons), the others as bitmaps, which
# every Windows reads. The same SVG gives the same bytes.
get_filename_component(dir ${ICO} DIRECTORY)
set(bitmaps)
set(large)
list(GET SIZES -1 largest)
foreach(size ${SIZES})
  set(png ${dir}/morvel-${size}.png)
  execute_process(COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png
                          --output=${png} ${SVG} COMMAND_ERROR_IS_FATAL ANY)
  if(size EQUAL largest)
    set(large --raw=${png})
  else()
    list(APPEND bitmaps ${png})
  endif()
endforeach()
execute_process(COMMAND ${ICOTOOL} --create --output=${ICO} ${bitmaps} ${large}
                COMMAND_ERROR_IS_FATAL ANY)
