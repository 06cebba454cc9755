// Every domain registers its screens and tabs with the core's registry here, before the app root
// mounts. The core imports no domain; this file and the page's entry are the only places that
// know them all.
import './jobs/register';
import './operator/register';
import './mechanic/register';
import './desk/register';
import './account/register';
