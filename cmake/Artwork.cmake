# Build-time artwork: peekaboo_artgen writes the pictures into
# ${CMAKE_BINARY_DIR}/art, and peekaboo_formpack packs them into a form
# layout. Both tools are targets here, either built (native build) or
# IMPORTED from a native build (cross build); COMMAND and DEPENDS accept
# either kind by target name.
include_guard(GLOBAL)

set(PEEKABOO_ART_DIR "${CMAKE_BINARY_DIR}/art")
set(PEEKABOO_ART_NAMES
    title-strip.bmp title-left.bmp title-right.bmp
    corner-bottom-left.bmp corner-bottom-right.bmp
    edge-bottom.bmp edge-left.bmp edge-right.bmp
    face-disc.bmp eye-left.bmp eye-right.bmp
    close-normal.bmp close-pressed.bmp
    mainicon.ico)
set(PEEKABOO_ART_FILES "")
foreach(name IN LISTS PEEKABOO_ART_NAMES)
    list(APPEND PEEKABOO_ART_FILES "${PEEKABOO_ART_DIR}/${name}")
endforeach()

# peekaboo_add_artwork(<target> <out-dir-var>)
# Makes <target>, which writes the art files, and sets <out-dir-var> to
# their folder. The files are made by one rule per build tree: a later call,
# from any folder, under another name makes a target that waits for the
# first. Targets that read the files should add_dependencies() on <target>.
function(peekaboo_add_artwork target out_dir_var)
    get_property(existing GLOBAL PROPERTY PEEKABOO_ART_TARGET)
    if(existing AND NOT TARGET ${target})
        # Only one rule may write the files; another name just waits for it.
        add_custom_target(${target})
        add_dependencies(${target} ${existing})
    elseif(NOT TARGET ${target})
        add_custom_command(
            OUTPUT ${PEEKABOO_ART_FILES}
            COMMAND peekaboo_artgen "${PEEKABOO_ART_DIR}"
            DEPENDS peekaboo_artgen
            COMMENT "Drawing the artwork into ${PEEKABOO_ART_DIR}"
            VERBATIM)
        add_custom_target(${target} DEPENDS ${PEEKABOO_ART_FILES})
        set_property(GLOBAL PROPERTY PEEKABOO_ART_TARGET ${target})
    endif()
    set(${out_dir_var} "${PEEKABOO_ART_DIR}" PARENT_SCOPE)
endfunction()

# peekaboo_pack_form(<in.form> <out>)
# A custom command making <out> from <in.form> with the pictures it names
# inlined. Like any custom command output, <out> must be used by a target of
# the calling folder (e.g. as a source of the executable whose .rc includes
# it, or through OBJECT_DEPENDS) for it to be built.
function(peekaboo_pack_form form out)
    get_property(art_target GLOBAL PROPERTY PEEKABOO_ART_TARGET)
    if(NOT art_target)
        set(art_target peekaboo_art)
        peekaboo_add_artwork(${art_target} unused_dir)
    endif()
    get_filename_component(form "${form}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(out "${out}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND peekaboo_formpack "${form}" "${PEEKABOO_ART_DIR}" "${out}"
        DEPENDS peekaboo_formpack "${form}" ${art_target} ${PEEKABOO_ART_FILES}
        COMMENT "Packing the pictures into ${out}"
        VERBATIM)
endfunction()
