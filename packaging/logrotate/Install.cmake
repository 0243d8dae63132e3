# The rotation of the blocked-request logs: /etc/logrotate.d/zype (beside
# etc/zype/ for another prefix; postinst makes the log folder /var/log/zype,
# proxy's), and the package's dependencies: the counters' library.
install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"(.*)/usr/?$\")
        set(zype_root \"\${CMAKE_MATCH_1}\")
    else()
        set(zype_root \"\${CMAKE_INSTALL_PREFIX}\")
    endif()
    file(INSTALL \"${PROJECT_SOURCE_DIR}/packaging/logrotate/zype\"
         DESTINATION \"\${zype_root}/etc/logrotate.d\"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libprometheus-cpp-core1.0")
