// Page-side functions the program links in: SDL's audio calls emscripten's autoResumeAudioContext
// (sound resumes on the first gesture) and dynCall from its own page-side code, which the
// linker does not see; depending on them here keeps them in ropepose.js.
mergeInto(LibraryManager.library, {
  rp_page_functions__deps: ["$autoResumeAudioContext", "$dynCall"],
  rp_page_functions: function () {},
});
