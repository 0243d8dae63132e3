# zype_static_runtime(target): on Windows link libgcc, libstdc++ and winpthread
# statically so that the image imports only system DLLs.
function(zype_static_runtime target)
    if(WIN32)
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
endfunction()

# zype_dll_name(target name): a library whose file is named exactly <name>
# on both platforms (the peers are loaded as "Zidarir.dll" and "ZyQelDbg.dll").
function(zype_dll_name target name)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX ".dll")
endfunction()

# zype_add_peer(target name): a stand-in for a closed library, built from the
# .cpp files of the calling folder, exporting what <name>.def (Windows) and
# <name>.map (POSIX) list, and named exactly <name>.dll on both platforms.
function(zype_add_peer target name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${target} SHARED ${sources} $<TARGET_OBJECTS:zyport_entry>)
    target_link_libraries(${target} PRIVATE zyport)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
    zype_dll_name(${target} ${name})
    if(WIN32)
        target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name}.def)
        zype_static_runtime(${target})
    else()
        target_link_options(${target} PRIVATE
            -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/${name}.map)
        # clang leaves the sanitizer runtime to the executable: the fuzzers'
        # stand-ins resolve it from the fuzzer that loads them.
        if(NOT ZYPE_BUILD_FUZZERS)
            target_link_options(${target} PRIVATE -Wl,--no-undefined)
        endif()
    endif()
endfunction()
