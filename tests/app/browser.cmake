# The laser preview's vertex building, the viewer's rules, the ILDA thumbnails and the loader.
korvantel_test(app_viewer_tests
  SOURCES ViewerVerticesTest.cpp ViewerModelTest.cpp IldaThumbnailsTest.cpp IldaLoaderTest.cpp
  LIBS apprules)

korvantel_test(app_browser_gui_tests
  SOURCES GuiTestSupport.cpp ViewerGuiTest.cpp BrowserFrameGuiTest.cpp
  LIBS app fake_drivers
  LABELS gui)
