# hfamp_embed_web(TARGET NAME HEADER NAMESPACE FILES url=path...): builds the
# files into TARGET as byte arrays (embed.cmake writes NAME.cpp in the
# current build folder), found by url with NAMESPACE::FindWebAsset, declared
# in HEADER. The bench's desk and hfamp-remote's page are served this way.
function(hfamp_embed_web target name header namespace)
  set(files ${ARGN})
  set(depends "")
  foreach(entry ${files})
    string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
    list(APPEND depends ${path})
  endforeach()
  string(REPLACE ";" "\\;" files_arg "${files}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files_arg}" -DHEADER=${header}
            -DNAMESPACE=${namespace} -P ${CMAKE_SOURCE_DIR}/sim/web/embed.cmake
    DEPENDS ${depends} ${CMAKE_SOURCE_DIR}/sim/web/embed.cmake
    COMMENT "Embedding ${name}")
  target_sources(${target} PRIVATE ${out})
endfunction()
