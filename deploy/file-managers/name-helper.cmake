# Run when installing, with TEMPLATES and OUTPUTS (lists of the same length) and HELPER_UNDER_PREFIX: writes each
# template with the helper's path under the install prefix in place of {add-border}.
foreach(template output IN ZIP_LISTS TEMPLATES OUTPUTS)
    file(READ ${template} text)
    string(REPLACE "{add-border}" "${CMAKE_INSTALL_PREFIX}/${HELPER_UNDER_PREFIX}" text "${text}")
    file(WRITE ${output} "${text}")
endforeach()
