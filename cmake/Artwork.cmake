# Build-time artwork: peekaboo_artgen writes the pictures into
# ${CMAKE_BINARY_DIR}/art, and peekaboo_formpack packs them into a form
# layout. Both tools are targets here, either built (native build) or
# IMPORTED from a native build (cross build); COMMAND and DEPENDS accept
# either kind by target name.
include_guard(DIRECTORY)

# peekaboo_art_files(<files-var>)
# Sets <files-var> to the full paths of everything peekaboo_artgen writes.
function(peekaboo_art_files files_var)
    set(names
        title-strip.bmp title-left.bmp title-right.bmp
        corner-bottom-left.bmp corner-bottom-right.bmp
        edge-bottom.bmp edge-left.bmp edge-right.bmp
        face-disc.bmp eye-left.bmp eye-right.bmp
        close-normal.bmp close-pressed.bmp
        mainicon.ico)
    set(files "")
    foreach(name IN LISTS names)
        list(APPEND files "${CMAKE_BINARY_DIR}/art/${name}")
    endforeach()
    set(${files_var} ${files} PARENT_SCOPE)
endfunction()

set(PEEKABOO_ART_DIR "${CMAKE_BINARY_DIR}/art")
peekaboo_art_files(PEEKABOO_ART_FILES)

# peekaboo_add_artwork(<target> <out-dir-var>)
# Makes <target>, which writes the art files, and sets <out-dir-var> to
# their folder. The files are made by one rule per build tree: a later call,
# from any folder, under another name makes a target that waits for the
# first. Targets that read the files should add_dependencies() on <target>.
function(peekaboo_add_artwork target out_dir_var)
    set(art_dir "${CMAKE_BINARY_DIR}/art")
    get_property(existing GLOBAL PROPERTY PEEKABOO_ART_TARGET)
    if(existing AND NOT TARGET ${target})
        # Only one rule may write the files; another name just waits for it.
        add_custom_target(${target})
        add_dependencies(${target} ${existing})
    elseif(NOT TARGET ${target})
        peekaboo_art_files(files)
        add_custom_command(
            OUTPUT ${files}
            COMMAND peekaboo_artgen "${art_dir}"
            DEPENDS peekaboo_artgen
            COMMENT "Drawing the artwork into ${art_dir}"
            VERBATIM)
        add_custom_target(${target} DEPENDS ${files})
        set_property(GLOBAL PROPERTY PEEKABOO_ART_TARGET ${target})
    endif()
    set(${out_dir_var} "${art_dir}" PARENT_SCOPE)
endfunction()

# peekaboo_pack_form(<in.form> <out>)
# A custom command making <out> from <in.form> with the pictures it names
# inlined. Like any custom command output, <out> must be used by a target of
# the calling folder (e.g. through OBJECT_DEPENDS of the .rc that includes
# it, or a custom target) for it to be built.
function(peekaboo_pack_form form out)
    get_property(art_target GLOBAL PROPERTY PEEKABOO_ART_TARGET)
    if(NOT art_target)
        set(art_target peekaboo_art)
        peekaboo_add_artwork(${art_target} unused_dir)
    endif()
    peekaboo_art_files(files)
    get_filename_component(form "${form}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(out "${out}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND peekaboo_formpack "${form}" "${CMAKE_BINARY_DIR}/art" "${out}"
        DEPENDS peekaboo_formpack "${form}" ${art_target} ${files}
        COMMENT "Packing the pictures into ${out}"
        VERBATIM)
endfunction()
