# cmake --install: zype-host and zype-ratings in bin/, the filter library with
# its two peers in a folder of their own (lib/zype/, where zype-host looks
# beside itself), and the configuration with the rating library's control file
# in etc/zype/ (/etc/zype/ when the prefix is /usr, also inside the package's
# staging folder). The installed zype.conf names that control file by its full
# path; the built-in copy names Zidarir.ini beside the library.
# cpack -G DEB: the package "zype" for Debian, run by Squid as user proxy.
install(TARGETS zype-host zype-ratings RUNTIME DESTINATION bin)
install(TARGETS ZypeUrlF ZyQelDbg Zidarir
        LIBRARY DESTINATION lib/zype
        RUNTIME DESTINATION lib/zype)
# The safe-search engines: data the package updates, not a configuration.
install(FILES ${PROJECT_SOURCE_DIR}/host/program/safe-search.conf DESTINATION share/zype)
set(ZYPE_CONF_SOURCE ${PROJECT_SOURCE_DIR}/host/program/zype.conf)
set(ZYPE_CONTROL_SOURCE ${PROJECT_SOURCE_DIR}/host/program/Zidarir.ini)
set(ZYPE_CONF_STAGED ${CMAKE_CURRENT_BINARY_DIR}/installed/zype.conf)
install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"(.*)/usr/?$\")
        set(zype_etc \"\${CMAKE_MATCH_1}/etc/zype\")
    else()
        set(zype_etc \"\${CMAKE_INSTALL_PREFIX}/etc/zype\")
    endif()
    # The name the installed programs read: the package's is /etc/zype.
    set(zype_named_etc \"\${zype_etc}\")
    if(CMAKE_INSTALL_PREFIX MATCHES \"_CPack_Packages/.*/usr/?$\" OR
       CMAKE_INSTALL_PREFIX MATCHES \"^/usr/?$\")
        set(zype_named_etc /etc/zype)
    endif()
    file(READ \"${ZYPE_CONF_SOURCE}\" zype_conf)
    string(REPLACE \"szZyufeInitArg1 = Zidarir.ini\"
           \"szZyufeInitArg1 = \${zype_named_etc}/Zidarir.ini\" zype_conf \"\${zype_conf}\")
    file(WRITE \"${ZYPE_CONF_STAGED}\" \"\${zype_conf}\")
    file(INSTALL \"${ZYPE_CONF_STAGED}\" \"${ZYPE_CONTROL_SOURCE}\" DESTINATION \"\${zype_etc}\"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")

set(CPACK_PACKAGE_NAME zype)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZypeUrlF maintainers <zype@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "URL filter helper for Squid (external ACL and url_rewrite_program)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# libcurl4: the rating library loads it for DNS over HTTPS.
# libldap-2.5-0: zype-host asks directories with it.
# libre2-9: the rating library's expressions and zype-host's rewrite rules.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libcurl4, libldap-2.5-0, libre2-9")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "squid")
# zype-import-squidguard runs on Python 3.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(${PROJECT_SOURCE_DIR}/packaging/logrotate/Install.cmake)
if(NOT WIN32)
    include(${PROJECT_SOURCE_DIR}/packaging/systemd/Install.cmake)
endif()
include(CPack)
