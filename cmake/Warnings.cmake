# Warnings are errors on both targets.
add_compile_options(-Wall -Wextra -Werror)
if(WIN32)
    # Keep the Windows headers lean and the API at the Windows 7 level.
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
