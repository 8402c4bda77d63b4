# The title screens' pictures: picturegen draws them, shapetool makes each a
# bank of one 16-bit shape in fe\titles of the install tree.
add_executable(picturegen ${CMAKE_SOURCE_DIR}/tools/picturegen.cpp)
target_include_directories(picturegen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(picturegen PRIVATE vm_gfx)

set(VAROVM_TITLE_OUT ${CMAKE_BINARY_DIR}/game/fe/titles)
set(VAROVM_TITLE_WORK ${CMAKE_BINARY_DIR}/titlepictures)
set(VAROVM_TITLE_BANKS)

# picture bank name, picturegen arguments
function(varovm_title_bank bank)
  set(ppm ${VAROVM_TITLE_WORK}/${bank}.ppm)
  varovm_data_command(
    OUTPUT ${VAROVM_TITLE_OUT}/${bank}.fsh
    BYPRODUCTS ${ppm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_TITLE_OUT} ${VAROVM_TITLE_WORK}
    COMMAND picturegen ${ARGN} ${ppm}
    COMMAND shapetool build ${VAROVM_TITLE_OUT}/${bank}.fsh PICT=${ppm}:16
    DEPENDS picturegen shapetool
    COMMENT "title picture ${bank}.fsh")
  set(VAROVM_TITLE_BANKS ${VAROVM_TITLE_BANKS} ${VAROVM_TITLE_OUT}/${bank}.fsh PARENT_SCOPE)
endfunction()

varovm_title_bank(legaleng legal)
set(language 0)
foreach(bank titlduch titlengl titlfren titlgerm titlital titldani titlspan titlswed)
  varovm_title_bank(${bank} title ${language})
  math(EXPR language "${language} + 1")
endforeach()

add_custom_target(titledata DEPENDS ${VAROVM_TITLE_BANKS})
add_dependencies(game titledata)
