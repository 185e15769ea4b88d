# The bench and flashing library (vidlet_bench): picotool flashing, removable drives, a bench
# power supply and serial-port lookup, for bench scripts; the window never links it.
target_sources(vidlet_bench PRIVATE
    Bench.h
    BenchBase.cpp BenchBase.h
    Picotool.cpp Picotool.h
    PowerSupply.cpp PowerSupply.h
    RemovableDrives.cpp RemovableDrives.h
    RemovableDrivesPlatform.h
)
if(WIN32)
    target_sources(vidlet_bench PRIVATE RemovableDrives_win.cpp)
    target_link_libraries(vidlet_bench PRIVATE ole32 oleaut32 uuid)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_sources(vidlet_bench PRIVATE RemovableDrives_linux.cpp)
else()
    target_sources(vidlet_bench PRIVATE RemovableDrives_other.cpp)
endif()

# An example bench script: flash a board, wait for its drive, eject it.
add_executable(vidlet-flash-board FlashBoard.cpp)
target_link_libraries(vidlet-flash-board PRIVATE vidlet_bench)
