#[[
The laser preview, the frame viewer, the ILDA browsing panes and the browser frame's loader.
Toolkit-free rules (vertex building, viewer model, thumbnails and their grid, the loader
thread) join apprules; the windows join app, which draws the preview with OpenGL through
wxGLCanvas.
]]
find_package(OpenGL REQUIRED)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS gl aui core base)

target_sources(apprules PRIVATE
  ViewerVertices.cpp
  ViewerModel.cpp
  IldaThumbnails.cpp
  IldaLoader.cpp
)

target_sources(app PRIVATE
  DxViewer.cpp
  Viewer.cpp
  IldaBrowserPane.cpp
)
target_link_libraries(app PUBLIC output ${wxWidgets_LIBRARIES} OpenGL::GL)
