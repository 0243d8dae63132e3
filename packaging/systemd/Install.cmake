# The update service and timer of the rating database (Linux): the units in
# lib/systemd/system, their settings as /etc/default/zype-ratings-update (beside
# etc/ for another prefix). The timer is never enabled by the package.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zype-ratings-update.service
              ${CMAKE_CURRENT_LIST_DIR}/zype-ratings-update.timer
        DESTINATION lib/systemd/system
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"(.*)/usr/?$\")
        set(zype_root \"\${CMAKE_MATCH_1}\")
    else()
        set(zype_root \"\${CMAKE_INSTALL_PREFIX}\")
    endif()
    file(INSTALL \"${CMAKE_CURRENT_LIST_DIR}/zype-ratings-update.default\"
         DESTINATION \"\${zype_root}/etc/default\"
         RENAME zype-ratings-update
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")
# zype-ratings update downloads, unpacks and checks digests; the rating
# library matches expression entries with RE2.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libarchive13, libssl3, libre2-9")
# zype-blockpage serves with libmicrohttpd and checks passwords with crypt(3).
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libmicrohttpd12, libcrypt1")
