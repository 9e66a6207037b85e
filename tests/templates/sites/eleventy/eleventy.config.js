// A small blog in the shape of Eleventy's base blog starter: Nunjucks
// layouts, Liquid pages, front matter of each kind, bundled CSS, a feed.
export default function (eleventyConfig) {
    eleventyConfig.addBundle("css");
    eleventyConfig.addFilter("readableDate", (date) => date.toISOString().slice(0, 10));
    return {
        dir: { input: "content", includes: "../_includes", data: "../_data" },
        markdownTemplateEngine: "njk",
        htmlTemplateEngine: "liquid",
    };
}
